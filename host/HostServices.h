// SPDX-License-Identifier: MIT
// Everything the bar needs of its host. Both hosts implement this interface; the
// bar reaches the desktop, its files and its own objects through nothing else.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "host/Events.h"
#include "host/Types.h"

namespace host {

// An object of an open form, reached by name.
class ObjectHandle {
public:
    virtual ~ObjectHandle() = default;
    virtual String name() const = 0;
    virtual String fullName() const = 0;  // dotted path below the form
    // Properties by the host's names: "Visible", "Color", "Frame.Color", "value",
    // "RasterOperation", "Position", ... An unknown name reads as empty.
    virtual PropValue getProperty(const String& prop) const = 0;
    virtual void setProperty(const String& prop, const PropValue& value) = 0;
};

// An open form.
class FormHandle {
public:
    virtual ~FormHandle() = default;
    virtual String title() const = 0;
    // Binds an object by name, or by a dotted path or a unique end of one; null if none.
    virtual ObjectHandle* find(const String& path) = 0;
    virtual Rect getPosition() const = 0;
    virtual void setPosition(const Rect& r) = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    virtual void removeMenu() = 0;
    virtual void delayScreenUpdates(bool hold) = 0;
    // Brings the object's page forward and gives it the focus; a page itself just comes forward.
    virtual bool moveTo(const String& path) = 0;
    virtual void moveToPage(int page) = 0;  // counted from 1
    virtual void menuAction(MenuCommand cmd, const String& fromPath) = 0;
    virtual std::vector<String> enumObjectNames() const = 0;
    // Raises an event on an object from code (isFromUI() false).
    virtual void raiseEvent(const String& path, const Event::Spec& spec) = 0;
};

// How the close of a file went, with the reason when it did not go well.
struct FileResult {
    enum class Status {
        Done,         // read through, or the new content is in place
        Unconfirmed,  // the new content is in place, but the disk has not confirmed it
        Failed,       // nothing was replaced: the old file, if any, is as it was
    };
    Status status = Status::Done;
    String reason;  // a sentence, such as "fsync: Input/output error"; empty when done

    static FileResult failed(String why) { return {Status::Failed, std::move(why)}; }
    static FileResult unconfirmed(String why) { return {Status::Unconfirmed, std::move(why)}; }
    // Whether the new content replaced the old file.
    bool written() const { return status != Status::Failed; }
};

// One open text file. A file opened for writing replaces the old one only when it is
// closed, and close() reports how that went.
class TextFile {
public:
    virtual ~TextFile() = default;
    virtual bool readLine(String& line) = 0;
    virtual bool eof() const = 0;
    virtual bool write(const String& text) = 0;
    virtual FileResult close() = 0;
};

// A file opened, or why it could not be.
struct OpenedText {
    std::unique_ptr<TextFile> file;  // null when it could not be opened
    String reason;                   // why not; empty when there is simply no file to read
};

enum class TextMode { Read, NewWrite };

enum class FileType { fbGraphic, fbText, fbAll };

struct FileBrowserInfo {
    String Alias;
    FileType AllowableTypes = FileType::fbAll;
    FileType SelectedType = FileType::fbAll;
};

// What a value dialog did with its variable.
struct ViewResult {
    bool cancelled = false;  // the variable keeps its value
    bool blank = false;      // a number dialog came back empty
};

class HostServices {
public:
    virtual ~HostServices() = default;

    // Status line and modal boxes; "\n" breaks lines.
    virtual void message(const String& text) = 0;
    virtual void msgInfo(const String& title, const String& text) = 0;
    virtual void msgStop(const String& title, const String& text) = 0;
    virtual String msgQuestion(const String& title, const String& text) = 0;  // "Yes" or "No"

    // The value dialog on one variable, and the dialogs that only list values.
    virtual ViewResult view(const String& title, String& value) = 0;
    virtual ViewResult view(const String& title, SmallInt& value) = 0;
    virtual ViewResult view(const String& title, LongInt& value) = 0;
    virtual void view(const String& title, const Array<String>& items) = 0;
    virtual void view(const String& title, const std::vector<LongInt>& values) = 0;

    // The file browser: false when cancelled; otherwise the bare file name, and the
    // folder's alias in info.Alias.
    virtual bool fileBrowser(FileBrowserInfo& info, String& fileName) = 0;
    virtual String getAliasPath(const String& alias) = 0;

    // Files; names may start with ":PRIV:".
    virtual bool isFile(const String& name) = 0;
    virtual OpenedText openText(const String& name, TextMode mode) = 0;
    virtual bool readPicture(const String& path, Graphic& picture) = 0;
    // The pictures the bar is about to read, one after another: a host may read them
    // together beforehand. Only a hint; each readPicture still gives its own result.
    virtual void preparePictures(const std::vector<String>& /*paths*/) {}

    // Programs, keys and scripts.
    virtual bool execute(const String& commandLine) = 0;
    virtual void sendKeys(const String& keys) = 0;
    virtual void play(const String& script) = 0;

    // System.
    virtual std::map<String, LongInt> sysInfo() = 0;
    virtual std::vector<String> drives() = 0;  // by name: a letter, or where it is mounted
    virtual bool isFixed(const String& drive) = 0;
    virtual bool isRemote(const String& drive) = 0;
    virtual bool isRemovable(const String& drive) = 0;
    virtual std::int64_t freeDiskSpace(const String& drive) = 0;
    virtual SmallInt getFreeSystemResources(SmallInt type) = 0;  // 0 system, 1 GDI, 2 user

    // Values.
    virtual Array<String> breakApart(const String& text, const String& separator) = 0;
    virtual String format(const String& spec, Number value) = 0;

    // Waits: a pause, or one yield to the host.
    virtual void sleep(LongInt ms) = 0;
    virtual void sleep() = 0;

    // A fault of the bar's own, such as an object path its layout lacks: the host says
    // so where its user or tester sees it, and the bar goes on without that object.
    virtual void fault(const String& text) = 0;

    // The form whose handler is running, and another open form by its title.
    virtual FormHandle* ownForm() = 0;
    virtual FormHandle* attachForm(const String& title) = 0;
};

}  // namespace host
