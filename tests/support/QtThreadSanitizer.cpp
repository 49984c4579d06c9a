// Qt is not built with ThreadSanitizer, so the hand-offs inside its own
// threads (QThread::wait, QWaitCondition) are invisible to it.  Qt Test's
// watchdog thread then shows up as races when the test program ends.  So does
// a call a worker posts to the window with QMetaObject::invokeMethod: the
// worker builds the call object, Qt's event queue hands it over under a lock
// the sanitizer cannot see, and the window runs it.  Only reports with one side
// inside those Qt hand-offs are silenced; a race between our own accesses
// still fails the run.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "race:QTest::qRun\n"
           "race:invokeMethod\n";
}
