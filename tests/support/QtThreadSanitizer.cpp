// Qt is not built with ThreadSanitizer, so the hand-offs inside its own
// threads (QThread::wait, QWaitCondition) are invisible to it.  Qt Test's
// watchdog thread then shows up as races when the test program ends.  Only
// reports made entirely of those Qt internals are silenced; a race that
// touches our code still fails the run.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QTest::qRun\n";
}
