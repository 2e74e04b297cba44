// SPDX-License-Identifier: MIT
// The desktop host: the bar's host services for real, on a Qt desktop.
#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "host/HostServices.h"
#include "platform/common/AtomicTextFile.h"
#include "platform/common/PictureCache.h"
#include "platform/desktop/HostWindow.h"
#include "platform/desktop/KeyDelivery.h"
#include "platform/linux/Drives.h"
#include "platform/linux/FolderLock.h"

namespace desktop {

class FormView;

struct DesktopOptions {
    QString privDir;
    QString pluginDir;
    // Where scripts are looked for, in order: pluginDir as it is, any other folder
    // only while it passes linux_host::checkPrivateFolder.
    QStringList scriptDirs;
    QString pictureDir;
};

class DesktopHost : public QObject, public host::HostServices {
    Q_OBJECT
public:
    explicit DesktopHost(DesktopOptions options);
    ~DesktopHost() override;

    HostWindow& window() { return window_; }
    // The private folder, by its real path.
    const QString& privDir() const { return options_.privDir; }
    // The host window, maximized, with its menu bar, SpeedBar and status line: at once, or
    // (afterForm) once a form's window has painted, so that the bar is the first thing
    // drawn; at once all the same when no form opens.
    void showWindow(bool afterForm = false);
    // Opens a form plug-in by name; null with a reason when it cannot.
    FormView* openForm(const QString& name, QString* error = nullptr);
    const std::vector<std::unique_ptr<FormView>>& forms() const { return forms_; }
    // The keyboard path to the bar: the first open form, restored if iconized, takes the
    // keyboard focus from the user's program until a press or Escape gives it back.
    void focusBar();
    // Another start of the host on the same folder: the host window, restored if
    // iconized, and its forms come to the front.
    void raiseWindow();
    // Closes every open form, which writes whatever they have unsaved.
    void closeAll();
    // The host is made to end (a signal, the end of the session): the keys being typed
    // stop, no box waits for an answer, and once the handler running now (if any) has
    // returned, every form closes as on any close. `done` hears whether every write of
    // the host's life went through.
    void closeForced(std::function<void(bool written)> done);
    // The display is gone, and the process with it: the forms close from the bar's state
    // alone, through the same close handlers, with no widget drawn, no event loop turned
    // and every box on standard error. False when a write failed.
    bool closeWithoutDisplay();

    void message(const host::String& text) override;
    void msgInfo(const host::String& title, const host::String& text) override;
    void msgStop(const host::String& title, const host::String& text) override;
    host::String msgQuestion(const host::String& title, const host::String& text) override;
    host::ViewResult view(const host::String& title, host::String& value) override;
    host::ViewResult view(const host::String& title, host::SmallInt& value) override;
    host::ViewResult view(const host::String& title, host::LongInt& value) override;
    void view(const host::String& title, const host::Array<host::String>& items) override;
    void view(const host::String& title, const std::vector<host::LongInt>& values) override;
    bool fileBrowser(host::FileBrowserInfo& info, host::String& fileName) override;
    host::String getAliasPath(const host::String& alias) override;
    bool isFile(const host::String& name) override;
    host::OpenedText openText(const host::String& name, host::TextMode mode) override;
    bool readPicture(const host::String& path, host::Graphic& picture) override;
    void preparePictures(const std::vector<host::String>& paths) override;
    bool execute(const host::String& commandLine) override;
    void sendKeys(const host::String& keys) override;
    void play(const host::String& script) override;
    // The script by name, ready to run; nothing, with the reason, when it cannot be.
    std::function<void()> loadScript(const host::String& script, std::string& why);
    std::map<host::String, host::LongInt> sysInfo() override;
    std::vector<host::String> drives() override;
    bool isFixed(const host::String& drive) override;
    bool isRemote(const host::String& drive) override;
    bool isRemovable(const host::String& drive) override;
    std::int64_t freeDiskSpace(const host::String& drive) override;
    host::SmallInt getFreeSystemResources(host::SmallInt type) override;
    host::Array<host::String> breakApart(const host::String& text, const host::String& separator) override;
    host::String format(const host::String& spec, host::Number value) override;
    void sleep(host::LongInt ms) override;
    void sleep() override;
    host::FormHandle* ownForm() override;
    host::FormHandle* attachForm(const host::String& title) override;
    void fault(const host::String& text) override;

signals:
    // A form's window has been drawn whole and flushed to the screen, the first time;
    // the host window (when it waits for the bar) and the key sender come after.
    void barShown();

private:
    void barShownFirst(FormView& bar);
    QWidget* dialogParent();
    // Whose handlers are running now, if any form's are.
    FormView* runningForm() const { return running_.empty() ? nullptr : running_.back(); }
    std::string realPath(const host::String& name) const;
    platform::PictureFit pictureFit() const;
    const platform::linux_host::Drive* drive(const host::String& name);
    void askOpenForm();
    void askRunScript();
    void finishForcedClose();

    DesktopOptions options_;
    HostWindow window_;
    std::vector<std::unique_ptr<FormView>> forms_;
    std::vector<FormView*> running_;  // the forms whose handlers run, the innermost last
    std::vector<platform::linux_host::Drive> drives_;
    platform::PictureCache pictures_;
    platform::TextFiles files_;
    // Taken when the first form opens, held while the host runs.
    std::unique_ptr<platform::linux_host::FolderLock> lock_;

    KeyDelivery keys_;
    enum class Shown { No, AfterForm, Yes } shown_ = Shown::No;

    bool writeFailed_ = false;  // some file could not be written or committed
    bool closing_ = false;      // a forced close is under way
    bool detached_ = false;     // the display is gone
    std::function<void(bool written)> forcedDone_;
};

}  // namespace desktop
