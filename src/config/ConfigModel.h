#pragma once
// What the settings window holds, without widgets: for every entry control
// of the window (the visible panel and the two hidden pages) its text,
// choice, checked and enabled state, keyed by the control's name.
// Decoding, composing, the printer sequences, Import and Export all work on
// a ConfigModel; the window binds its visible widgets to it.
//
// A model is made for each showing of the window and starts from the
// window's initial layout; the retained words and the advanced flag live in
// the process-wide ConfigState the model borrows.
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "config/ConfigState.h"
#include "config/EepromMap.h"

enum class ControlKind { Edit, RadioGroup, CheckBox };

// Which key filter an edit field uses, and with it the length limit for typing.
enum class EditFilter {
    None,     // not an edit field
    Hex,      // LabelLenKeyPress: backspace, 0-9, A-F, a-f; at most 4 characters
    Decimal,  // PrintTicketNumberKeyPress: backspace, 0-9; at most 10 characters
};

struct ControlInfo {
    std::string_view name;
    ControlKind kind;
    ControlPage page;  // Panel1, TabSheet11 or TabSheet12
    int items = 0;     // radio groups: number of items
    int initialChoice = -1;        // radio groups
    bool initialChecked = false;   // check boxes
    bool initialEnabled = true;
    bool visible = true;           // false: Flag1, FLAG2, TphToScan (invisible even on their page)
    EditFilter filter = EditFilter::None;
};

struct ControlState {
    std::string text;  // edit fields: bytes as received, typed or imported (may exceed the typing limit)
    int choice = -1;   // radio groups: item index, -1 none
    bool checked = false;
    bool enabled = true;
};

class ConfigModel {
public:
    explicit ConfigModel(ConfigState& state);

    // Every entry control of the window, in a fixed order (panel first, then
    // the two hidden pages).
    static std::span<const ControlInfo> Controls();
    static const ControlInfo* Info(std::string_view name);  // null for an unknown name

    // The state of a control; throws std::out_of_range for an unknown name.
    ControlState& operator[](std::string_view name);
    const ControlState& operator[](std::string_view name) const;

    // Settings were read from the printer or imported: from now on they can
    // be written to the printer and exported.
    bool SettingsKnown = false;

    ConfigState& state() { return state_; }
    const ConfigState& state() const { return state_; }

private:
    ConfigState& state_;
    std::map<std::string, ControlState, std::less<>> controls_;
};

// The key filters: true when `key` may go into a field with that filter.
// A refused key is answered with the alert sound by the window.
bool KeyAccepted(EditFilter filter, char key);
// The most characters typing or pasting may leave in a field (4 or 10).
int MaxLength(EditFilter filter);

