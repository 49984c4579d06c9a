/*
 * Keeps the send area's pages, each in the form in which it was stored. Pages are converted
 * between escape text and hex view when a page is turned or the box is toggled. Shown hex views
 * are checked with CompactHex first, and a negative code stops the change before anything is
 * stored. unsavedPages turns each page into bytes with PageBytes and compares them with what
 * markSaved recorded. The free functions build labels and pick check messages.
 */
#include "terminal/SendPages.h"

#include "codec/stringoperation.h"
#include "texts/Texts.h"

namespace {

// Brings a stored page into the form of the box.  A stored hex view passed its
// check when it was stored, so it converts without one.
ByteString InForm(const ByteString& stored, bool storedIsHex, bool hexBox)
{
    if (hexBox == storedIsHex)
        return stored;
    if (hexBox)
        return TextToHex(stored);
    // The CompactHex code is not checked here; a stored hex view passed its check when it was
    // stored.
    ByteString compact;
    CompactHex(stored, compact);
    return HexToText(compact);
}

} // namespace

int SendPageStore::turnPage(int step, const ByteString& shown, bool hexBox, ByteString& newPageText)
{
    const int target = CurrentPage + step;
    // A target out of range returns 0 and leaves everything, including newPageText, unchanged.
    if (target < 0 || target >= PageCount)
        return 0;
    if (hexBox) {
        ByteString compact;
        // The shown hex view is checked before anything is stored.
        if (const int code = CompactHex(shown, compact); code < 0)
            return code;
    }
    SendPages[CurrentPage] = shown;
    PageIsHex[CurrentPage] = hexBox;

    CurrentPage = target;
    // The target page is converted into the box's form and marked as stored in that form.
    SendPages[CurrentPage] = InForm(SendPages[CurrentPage], PageIsHex[CurrentPage], hexBox);
    PageIsHex[CurrentPage] = hexBox;
    // Cleared so that Save asks for a file name on the new page.
    SaveFileName.clear();
    newPageText = SendPages[CurrentPage];
    return 0;
}

HexToggleResult SendPageStore::hexBoxToggled(bool ticked, const ByteString& shown)
{
    // After a refusal, the next toggle is the box being ticked again. That toggle is ignored, and
    // the guard is set to 2.
    if (HexToggleGuard == 1) {
        HexToggleGuard = 2;
        return {HexToggle::Ignored, {}};
    }
    if (ticked) {
        PageIsHex[CurrentPage] = true;
        HexToggleGuard = 0;
        return {HexToggle::ToHex, TextToHex(shown)};
    }
    // Clearing the box on an empty area changes nothing, not even PageIsHex.
    if (shown.empty())
        return {HexToggle::Ignored, {}};
    ByteString compact;
    if (const int code = CompactHex(shown, compact); code < 0) {
        HexToggleGuard = 1;
        return {HexToggle::Refused, {}, code};
    }
    PageIsHex[CurrentPage] = false;
    HexToggleGuard = 0;
    return {HexToggle::ToText, HexToText(compact)};
}

std::vector<int> SendPageStore::unsavedPages(const ByteString& shown, bool hexBox) const
{
    std::vector<int> unsaved;
    for (int page = 0; page < PageCount; ++page) {
        const bool isShown = page == CurrentPage;
        ByteString bytes;
        // A hex view that fails its check cannot match anything saved.
        const bool valid = PageBytes(isShown ? shown : SendPages[page], isShown ? hexBox : PageIsHex[page], bytes) == 0;
        if (!valid || bytes != SavedBytes[page])
            unsaved.push_back(page);
    }
    return unsaved;
}

std::string UnsavedPagesNote(const std::vector<int>& pages)
{
    if (pages.empty())
        return {};
    if (pages.size() == 1)
        return "Page " + std::to_string(pages[0] + 1) + " has unsaved changes.";
    std::string list;
    for (size_t i = 0; i < pages.size(); ++i) {
        // For pages {0, 2, 3}, this builds "1, 3 and 4".
        if (i > 0)
            list += i + 1 == pages.size() ? " and " : ", ";
        list += std::to_string(pages[i] + 1);
    }
    return "Pages " + list + " have unsaved changes.";
}

std::string PageLabel(int currentPage)
{
    return "Page: " + std::to_string(currentPage + 1) + ", Total: " + std::to_string(PageCount);
}

int PageBytes(const ByteString& shown, bool hexView, ByteString& bytes)
{
    if (!hexView) {
        bytes = TextToBytes(shown);
        return 0;
    }
    ByteString compact;
    const int code = CompactHex(shown, compact);
    // On a failed check, bytes is left empty and the negative code is passed on.
    bytes = code < 0 ? ByteString() : HexToBytes(compact);
    return code < 0 ? code : 0;
}

ByteString PageFromBytes(ByteView bytes, bool hexView)
{
    return hexView ? BytesToHex(bytes) : BytesToText(bytes);
}

const char* PageCheckMessage(int code)
{
    // Code -2 picks the odd-length text; any other code picks the bad-hex text.
    return (code == -2 ? Texts::PageOddHex : Texts::PageBadHex).data();
}

const char* SaveCheckMessage(int code)
{
    return (code == -2 ? Texts::SaveOddHex : Texts::SaveBadHex).data();
}

const char* SendCheckMessage(int code)
{
    return (code == -2 ? Texts::SendOddHex : Texts::InvalidData).data();
}
