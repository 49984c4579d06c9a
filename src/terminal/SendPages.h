#pragma once
// The send area's twenty pages.  Each page is kept in the form in which it was
// last shown (escape text or hex view) and brought into the form of the
// "Hex Format" box when it is shown again, so no view switch loses a byte.
// Plain data and rules; the main window binds its controls to them.
#include <array>
#include <string>
#include <vector>

#include "codec/ByteString.h"

inline constexpr int PageCount = 20;

// How a click on the send area's "Hex Format" box turned out.
enum class HexToggle {
    Ignored,   // the box was re-ticked by the refusal below, or cleared on an empty area
    ToHex,     // show `text`, caret at the end
    ToText,    // show `text`, caret at the end
    Refused,   // the hex view failed its check (`code`): tell, then tick the box again
};

struct HexToggleResult {
    HexToggle outcome;
    ByteString text;
    int code = 0;
};

class SendPageStore {
public:
    std::array<ByteString, PageCount> SendPages;  // the shown page is stored only when left
    std::array<bool, PageCount> PageIsHex{};
    int CurrentPage = 0;
    std::string SaveFileName;  // where Save writes the shown page; empty: ask
    int HexToggleGuard = 0;

    // "Next" (+1) and "Previous" (-1): stores the shown page, moves, and gives
    // the new page's text in the box's form.  A negative CompactHex code when
    // the shown hex view fails its check; nothing has changed then.
    int turnPage(int step, const ByteString& shown, bool hexBox, ByteString& newPageText);

    // The box has just changed to `ticked`; `shown` is the send area's text.
    HexToggleResult hexBoxToggled(bool ticked, const ByteString& shown);

    bool canGoNext() const { return CurrentPage < PageCount - 1; }
    bool canGoPrevious() const { return CurrentPage > 0; }

    // The shown page's bytes were just read from or written to a file.
    void markSaved(ByteString bytes) { SavedBytes[CurrentPage] = std::move(bytes); }
    // The pages (0 for the first) whose bytes differ from what was last opened
    // or saved there (nothing, at start); `shown` is the shown page's text.
    std::vector<int> unsavedPages(const ByteString& shown, bool hexBox) const;

private:
    std::array<ByteString, PageCount> SavedBytes;
};

// "" for no page, else "Page 3 has unsaved changes." or "Pages 1, 3 and 4 have unsaved changes."
std::string UnsavedPagesNote(const std::vector<int>& pages);

// "Page: 2, Total: 20"; the label set at start reads "Page: 1 , Total: 20".
std::string PageLabel(int currentPage);
inline constexpr const char* FirstPageLabel = "Page: 1 , Total: 20";

// The bytes a shown page stands for: what Print sends and Save writes.
// A negative CompactHex code when a hex view fails its check.
int PageBytes(const ByteString& shown, bool hexView, ByteString& bytes);

// The shown form of a command file's bytes.
ByteString PageFromBytes(ByteView bytes, bool hexView);

// The messages for a hex view that fails its check (code -1 or -2).
const char* PageCheckMessage(int code);  // page change, switch to text view
const char* SaveCheckMessage(int code);  // Save, Save As
const char* SendCheckMessage(int code);  // Print
