// SPDX-License-Identifier: MIT
// The Recorder button's right-click side: viewing, editing and adding items of
// the macro list.
#include <algorithm>
#include <limits>

#include "bar/recorder/Recorder.h"
#include "bar/state/BarFiles.h"
#include "bar/state/BarPage.h"
#include "bar/state/ErrorBox.h"

namespace bar {

namespace {
constexpr const char* listTitle = "Macro List";
constexpr const char* retrieving = "Retrieving your Speed Key list. Please wait...";
constexpr const char* listEmpty = "Macro list empty. ";
constexpr const char* listNotFound = "Macro list not found. ";
constexpr const char* relocate = "Relocate Mcrolist.txt to :PRIV: directory or rebuild.";
constexpr const char* itemNumberTitle = "Item # to edit/delete:";
constexpr const char* outOfRange = "Number is out of range. ";
constexpr const char* enterInteger = "Please enter an integer from 1 to ";
constexpr const char* cancelled = "Operation cancelled.";
constexpr const char* editTitle = "Edit or Delete";
constexpr const char* keyTitle = "Speedkeys";
constexpr const char* keyPreset = "Type key name here ";
constexpr const char* descriptionTitle = "Description";
constexpr const char* descriptionPreset = "type description here";
constexpr const char* itemJoin = " = ";
constexpr const char* lineBreakRefused = "An item cannot hold a line break.\nNothing was changed.";

// Only the marker alone is the empty list. An item "blank" among others is the
// user's own: reading the file onto such a list would append every line again,
// and replacing the list would lose what is not saved yet.
bool isEmptyList(const host::Array<host::String>& list)
{
    return list.size() == 1 && list.valueOr(1, "") == BarPage::emptyMarker;
}

// Item numbers are SmallInts: a longer list counts as the largest one, so that every
// item the dialog can name stays within range.
host::SmallInt counted(const host::Array<host::String>& list)
{
    return static_cast<host::SmallInt>(std::min<std::size_t>(list.size(), std::numeric_limits<host::SmallInt>::max()));
}
}  // namespace

// The file holds one item a line: a line break would split the item in two.
bool Recorder::fitsOneLine(const host::String& text)
{
    if (text.find_first_of("\r\n") == host::String::npos)
        return true;
    reportError(host_, lineBreakRefused);
    return false;
}

void Recorder::viewMacList()
{
    BarPage& p = *page_;
    if (listready) {
        showMacList();
        return;
    }
    if (!isEmptyList(p.maclist)) {
        FillMacList();
        showMacList();
        return;
    }
    // The user may have put a list into the private directory since start-up.
    if (!host_.isFile(macListFileName)) {
        reportError(host_, host::String(listNotFound) + relocate);
        return;
    }
    host_.message(retrieving);
    p.getMacList();
    if (isEmptyList(p.maclist)) {
        reportError(host_, host::String(listEmpty) + relocate);
        return;
    }
    FillMacList();
    showMacList();
}

void Recorder::showMacList()
{
    host_.view(listTitle, numlist);
    host_.sleep();
}

void Recorder::FillMacList()
{
    const host::Array<host::String>& maclist = page_->maclist;
    z = counted(maclist);
    // The view is built again after every change, and lists grow long: each line is
    // made in one reused buffer straight from the item's bytes, and the array keeps
    // its room from the last build.
    numlist.empty();
    host::String line;
    for (std::size_t i = 1; i <= maclist.size(); ++i) {
        line = std::to_string(i);
        line.append(") ").append(maclist.text(i));
        numlist.append(line);
    }
    listready = true;
}

void Recorder::EditMacList()
{
    BarPage& p = *page_;
    z = counted(p.maclist);
    host::SmallInt item = 0;
    host::ViewResult asked = host_.view(itemNumberTitle, item);
    host_.sleep();
    if (asked.cancelled || asked.blank)
        item = 0;
    if (item > z) {
        reportError(host_, host::String(outOfRange) + enterInteger + std::to_string(z));
        return;
    }
    if (item <= 0) {
        host_.message(cancelled);
        return;
    }
    const auto i = static_cast<std::size_t>(item);
    const host::String before = p.maclist.valueOr(i, "");
    host::String text = before;
    host_.view(editTitle, text);
    host_.sleep();
    if (text == before || !fitsOneLine(text))
        return;
    if (!text.empty())
        p.maclist.set(i, text);
    else if (p.maclist.size() == 1)
        p.maclist.set(1, BarPage::emptyMarker);
    else
        p.maclist.remove(i);
    listready = false;
    p.recordMacroChange();
}

void Recorder::NewMacItem()
{
    BarPage& p = *page_;
    host::String key = keyPreset;
    host_.view(keyTitle, key);
    host_.sleep();
    if (key.empty() || key == keyPreset) {
        host_.message(cancelled);
        return;
    }
    if (!fitsOneLine(key))
        return;
    // A cancelled description keeps its preset, and the item is added with it.
    host::String description = descriptionPreset;
    host_.view(descriptionTitle, description);
    host_.sleep();
    if (!fitsOneLine(description))
        return;
    host::String item = key + itemJoin + description;
    if (isEmptyList(p.maclist) || p.maclist.valueOr(1, "").empty())
        p.maclist.set(1, item);
    else
        p.maclist.append(item);
    listready = false;
    p.recordMacroChange();
}

}  // namespace bar
