// SPDX-License-Identifier: MIT
#include "platform/desktop/DesktopHost.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QScreen>
#include <QTimer>

#include "platform/common/AtomicTextFile.h"
#include "platform/common/Format.h"
#include "platform/common/PictureCache.h"
#include "platform/common/PluginLoader.h"
#include "platform/common/Split.h"
#include "platform/desktop/Dialogs.h"
#include "platform/desktop/FormView.h"
#include "platform/linux/CommandLine.h"
#include "platform/linux/PrivateDir.h"
#include "platform/linux/Resources.h"

namespace desktop {

using host::String;

namespace {

// The host window opens on the primary monitor, as a window manager would open it.
QScreen* openingScreen() { return QGuiApplication::primaryScreen(); }

constexpr const char* privPrefix = ":PRIV:";

QString q(const String& s) { return QString::fromStdString(s); }
String s(const QString& q) { return q.toStdString(); }

// A file being written, whose failure the host keeps in mind for its exit status.
class WatchedWrite : public host::TextFile {
public:
    WatchedWrite(std::unique_ptr<host::TextFile> file, bool& failed) : file_(std::move(file)), failed_(failed) {}
    bool readLine(String& line) override { return file_->readLine(line); }
    bool eof() const override { return file_->eof(); }
    bool write(const String& text) override { return file_->write(text); }
    host::FileResult close() override
    {
        host::FileResult result = file_->close();
        failed_ = failed_ || !result.written();
        return result;
    }

private:
    std::unique_ptr<host::TextFile> file_;
    bool& failed_;
};

// The Recorder's default and settings brought from Windows name Windows programs, which
// a Linux desktop never has: the person is told what to give instead.
QString windowsProgramHint(const QString& program)
{
    if (!program.endsWith(".exe", Qt::CaseInsensitive))
        return {};
    if (program.compare("recorder.exe", Qt::CaseInsensitive) == 0)
        return ". Ctrl+Shift+right-click the Recorder button to give it a Linux recorder, such as cnee (see the "
               "README)";
    return ". " + program + " is a Windows program: give the button a Linux command";
}

}  // namespace

DesktopHost::DesktopHost(DesktopOptions options)
    : options_(std::move(options)),
      window_(HostWindow::Chrome::Later),
      keys_([this](const QString& reason) { window_.setHostMessage(reason); })
{
    window_.setPrivateFolder(options_.privDir);
    connect(&window_, &HostWindow::openFormRequested, this, &DesktopHost::askOpenForm);
    connect(&window_, &HostWindow::runScriptRequested, this, &DesktopHost::askRunScript);
    connect(&window_, &HostWindow::closing, this, &DesktopHost::closeAll);
}

DesktopHost::~DesktopHost() = default;

FormView* DesktopHost::openForm(const QString& name, QString* error)
{
    // Every form of this host shares its private folder, and two bars on one folder
    // would each save their own view over the other's.
    if (std::any_of(forms_.begin(), forms_.end(), [](const auto& f) { return !f->runtime().isClosed(); })) {
        if (error)
            *error = "A bar is already open on this host's private folder; close it first.";
        return nullptr;
    }
    std::string why;
    auto document = platform::loadForm(s(options_.pluginDir), s(name), why);
    if (!document) {
        if (error)
            *error = q(why);
        return nullptr;
    }
    auto view = std::make_unique<FormView>(window_, std::move(document), options_.pictureDir);
    FormView* raw = view.get();
    connect(raw, &FormView::firstPainted, this, [this, raw] {
        // Said by the window's own paint, before its buttons paint: the paint pass that
        // draws them and flushes the whole bar to the screen ends before a queued call runs.
        QMetaObject::invokeMethod(
            raw, [this, raw] { barShownFirst(*raw); }, Qt::QueuedConnection);
    });
    connect(raw, &FormView::handlersStarted, this, [this](FormView* view) { running_.push_back(view); });
    connect(raw, &FormView::handlersEnded, this, [this](FormView*) { running_.pop_back(); });
    connect(raw, &FormView::formClosed, this, [this](FormView* closed) {
        // Removed once the event that closed it has unwound.
        QTimer::singleShot(
            0, this, [this, closed] { std::erase_if(forms_, [closed](const auto& f) { return f.get() == closed; }); });
    });
    forms_.push_back(std::move(view));
    // A second bar on the folder says so before its form opens, and saves nothing.
    if (!lock_) {
        using platform::linux_host::FolderLock;
        lock_ = std::make_unique<FolderLock>(s(options_.privDir));
        files_.refuseWrites(lock_->refusal());
        if (!lock_->alone())
            msgInfo(FolderLock::boxTitle(), lock_->boxText());
    }
    try {
        raw->open(*this);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        forms_.pop_back();
        if (shown_ == Shown::AfterForm)
            showWindow();
        return nullptr;
    }
    // A form that opened minimized or closed paints nothing.
    if (shown_ == Shown::AfterForm && !raw->window()->isVisible())
        showWindow();
    return raw;
}

void DesktopHost::barShownFirst(FormView& bar)
{
    emit barShown();
    // The modes that end at the bar's first paint close it on barShown; nothing more is
    // wanted then. Otherwise the rest comes up behind the bar.
    if (bar.runtime().isClosed())
        return;
    if (shown_ == Shown::AfterForm)
        showWindow();
    keys_.start();
}

void DesktopHost::showWindow(bool afterForm)
{
    if (shown_ == Shown::Yes)
        return;
    if (afterForm) {
        shown_ = Shown::AfterForm;
        // Made now, not shown, so that forms are its transients from the start.
        window_.winId();
        return;
    }
    shown_ = Shown::Yes;
    window_.buildChrome();
    // Filling the screen is the window manager's to do, inside its frame; the place and
    // size count only where no window manager runs, which would leave the window at the
    // corner of the whole X screen: on another monitor than the primary one.
    window_.setGeometry(openingScreen()->availableGeometry());
    window_.showMaximized();
    // Mapped last, it would lie over the forms where no window manager keeps them above.
    for (const auto& form : forms_)
        if (form->window()->isVisible())
            form->window()->raise();
}

void DesktopHost::focusBar()
{
    for (const auto& form : forms_) {
        if (form->runtime().isClosed())
            continue;
        if (form->runtime().isMinimized())
            form->restore();
        form->enterKeyboard();
        return;
    }
}

void DesktopHost::raiseWindow()
{
    showWindow();
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.raise();
    window_.activateWindow();
    for (const auto& form : forms_)
        if (form->window()->isVisible())
            form->window()->raise();
}

void DesktopHost::closeAll()
{
    for (const auto& form : forms_)
        form->gesture([&] { form->runtime().close(); });
}

void DesktopHost::closeForced(std::function<void(bool written)> done)
{
    if (closing_)
        return;
    closing_ = true;
    forcedDone_ = std::move(done);
    keys_.stop();
    window_.dialogs().dismiss();
    QTimer::singleShot(0, this, [this] { finishForcedClose(); });
}

// A handler half-way through finishes first; its boxes now close at once.
void DesktopHost::finishForcedClose()
{
    if (runningForm()) {
        QTimer::singleShot(10, this, [this] { finishForcedClose(); });
        return;
    }
    closeAll();
    if (auto done = std::exchange(forcedDone_, nullptr))
        done(!writeFailed_);
}

bool DesktopHost::closeWithoutDisplay()
{
    detached_ = true;
    window_.dialogs().dismiss();
    for (const auto& form : forms_) {
        form->detach();
        form->runtime().close();
    }
    return !writeFailed_;
}

void DesktopHost::askOpenForm()
{
    bool ok = false;
    QString name = QInputDialog::getText(&window_, "Open Form", "Form:", QLineEdit::Normal, "zentform", &ok);
    if (!ok || name.isEmpty())
        return;
    QString error;
    if (!openForm(name, &error))
        window_.dialogs().showBox(&window_, DialogKind::Stop, "Open Form", "Could not open " + name + ":\n" + error);
}

void DesktopHost::askRunScript()
{
    bool ok = false;
    QString name = QInputDialog::getText(&window_, "Run Script", "Script:", QLineEdit::Normal, "zentlist", &ok);
    if (ok && !name.isEmpty())
        play(s(name));
}

QWidget* DesktopHost::dialogParent()
{
    // A box at start-up stands on the host window, as it always has.
    if (shown_ == Shown::AfterForm)
        showWindow();
    FormView* running = runningForm();
    // A box is transient for a window the window manager manages: weston's ends its X
    // server when a box is transient for a bar that bypasses it.
    if (!running || !running->window()->isVisible() ||
        running->window()->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        return &window_;
    return running->window();
}

std::string DesktopHost::realPath(const String& name) const
{
    if (name.rfind(privPrefix, 0) == 0)
        return s(options_.privDir) + "/" + name.substr(std::string(privPrefix).size());
    return name;
}

void DesktopHost::message(const String& text)
{
    if (!detached_)
        window_.setStatus(q(text));
}

// On standard error for whoever runs the host, and on the status line for the user.
void DesktopHost::fault(const String& text)
{
    qWarning().noquote() << "the bar's fault:" << q(text);
    message("Zentrova: " + text);
}

void DesktopHost::msgInfo(const String& title, const String& text)
{
    window_.dialogs().showBox(dialogParent(), DialogKind::Info, q(title), q(text));
}

void DesktopHost::msgStop(const String& title, const String& text)
{
    window_.dialogs().showBox(dialogParent(), DialogKind::Stop, q(title), q(text));
}

String DesktopHost::msgQuestion(const String& title, const String& text)
{
    return window_.dialogs().askQuestion(dialogParent(), q(title), q(text)) ? "Yes" : "No";
}

host::ViewResult DesktopHost::view(const String& title, String& value)
{
    QString v = q(value);
    Edit e = window_.dialogs().editText(dialogParent(), q(title), v);
    if (e.accepted)
        value = s(v);
    return {!e.accepted, false};
}

host::ViewResult DesktopHost::view(const String& title, host::SmallInt& value)
{
    qint64 v = value;
    Edit e = window_.dialogs().editNumber(dialogParent(), q(title), v, -32768, 32767);
    if (e.accepted && !e.blank)
        value = static_cast<host::SmallInt>(v);
    return {!e.accepted, e.blank};
}

host::ViewResult DesktopHost::view(const String& title, host::LongInt& value)
{
    qint64 v = value;
    Edit e = window_.dialogs().editNumber(dialogParent(), q(title), v, std::numeric_limits<host::LongInt>::min(),
                                          std::numeric_limits<host::LongInt>::max());
    if (e.accepted && !e.blank)
        value = static_cast<host::LongInt>(v);
    return {!e.accepted, e.blank};
}

void DesktopHost::view(const String& title, const host::Array<String>& items)
{
    window_.dialogs().showList(dialogParent(), q(title), items.size(), [&items](std::size_t k) {
        const std::string_view t = items.text(k + 1);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    });
}

void DesktopHost::view(const String& title, const std::vector<host::LongInt>& values)
{
    window_.dialogs().showList(dialogParent(), q(title), values.size(),
                               [&values](std::size_t k) { return QString::number(values[k]); });
}

bool DesktopHost::fileBrowser(host::FileBrowserInfo& info, String& fileName)
{
    QString chosen;
    if (!window_.dialogs().browsePicture(dialogParent(), q(getAliasPath(info.Alias)), chosen))
        return false;
    QFileInfo fi(chosen);
    QString dir = fi.absolutePath();
    info.Alias =
        QFileInfo(dir).canonicalFilePath() == QFileInfo(options_.privDir).canonicalFilePath() ? "PRIV" : s(dir);
    fileName = s(fi.fileName());
    return true;
}

String DesktopHost::getAliasPath(const String& alias) { return alias == "PRIV" ? s(options_.privDir) : alias; }

// Anything at the name counts, readable or not: what cannot be read is reported
// when it is opened, and kept.
bool DesktopHost::isFile(const String& name) { return platform::TextFiles::exists(realPath(name)); }

host::OpenedText DesktopHost::openText(const String& name, host::TextMode mode)
{
    host::OpenedText opened = files_.open(realPath(name), mode);
    if (mode == host::TextMode::Read)
        return opened;
    if (!opened.file) {
        writeFailed_ = true;
        return opened;
    }
    return {std::make_unique<WatchedWrite>(std::move(opened.file), writeFailed_), {}};
}

// Pictures are kept no larger than the largest bitmap of an open form, on the densest screen.
platform::PictureFit DesktopHost::pictureFit() const
{
    qreal scale = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        scale = std::max(scale, screen->devicePixelRatio());
    platform::PictureFit fit;
    for (const auto& form : forms_) {
        const platform::PictureFit f = platform::largestPicture(form->runtime(), scale);
        fit = {std::max(fit.width, f.width), std::max(fit.height, f.height)};
    }
    return fit;
}

void DesktopHost::preparePictures(const std::vector<String>& paths) { pictures_.readAhead(paths, pictureFit()); }

bool DesktopHost::readPicture(const String& path, host::Graphic& picture)
{
    std::string why;
    if (!pictures_.read(path, picture, &why, pictureFit())) {
        qWarning().noquote() << "picture" << q(path) << "not read:" << q(why);
        return false;
    }
    return true;
}

bool DesktopHost::execute(const String& commandLine)
{
    std::string why;
    auto argv = platform::linux_host::splitCommandLine(commandLine, &why);
    const std::vector<std::string> environment = keys_.programStarting();
    pid_t pid = 0, session = 0;
    const bool started =
        argv && !argv->empty() && platform::linux_host::startProgram(*argv, &why, &pid, environment, &session);
    if (!started) {
        // The bar does not look at why; the person at the desktop is told in the host's
        // own message place.
        const QString reason = "Could not start " + q(commandLine) + (why.empty() ? "" : ": " + q(why)) +
                               (argv && !argv->empty() ? windowsProgramHint(q(argv->front())) : QString());
        qWarning().noquote() << reason;
        window_.setHostMessage(reason);
        keys_.programNotStarted();
        return false;
    }
    keys_.programStarted({pid, session}, argv->front());
    return true;
}

void DesktopHost::sendKeys(const String& keys)
{
    if (!closing_ && !detached_)
        keys_.send(keys);
}

void DesktopHost::play(const String& script)
{
    std::string why;
    if (auto run = loadScript(script, why))
        run();
    else
        qWarning().noquote() << "cannot run the script" << q(script) << ":" << q(why);
}

std::function<void()> DesktopHost::loadScript(const String& script, std::string& why)
{
    for (const QString& dir : options_.scriptDirs) {
        std::string error;
        std::shared_ptr<host::ScriptDocument> doc;
        // The program's own folder is as trusted as the program; any other must be private.
        const auto folder = dir == options_.pluginDir ? platform::linux_host::Trust{s(dir), {}, {}}
                                                      : platform::linux_host::checkPrivateFolder(s(dir));
        if (folder)
            doc = platform::loadScript(folder.path, script, error);
        else
            error = "scripts are not taken from " + folder.why;
        if (!doc) {
            why += (why.empty() ? "" : "; ") + error;
            continue;
        }
        return [this, doc, script] {
            host::Event::Spec spec;
            host::Event event(spec, script, nullptr);
            doc->run(*this, event);
        };
    }
    return {};
}

std::map<String, host::LongInt> DesktopHost::sysInfo()
{
    // The monitor the host window stands on, or opens on: the bar is placed for its height.
    const QScreen* screen = window_.isVisible() ? window_.screen() : openingScreen();
    return {{"ScreenHeight", screen ? screen->geometry().height() : 768}};
}

std::vector<String> DesktopHost::drives()
{
    drives_ = platform::linux_host::listDrives();
    std::vector<String> names;
    for (const auto& d : drives_)
        names.push_back(d.mountPoint);
    return names;
}

const platform::linux_host::Drive* DesktopHost::drive(const String& name)
{
    for (const auto& d : drives_)
        if (d.mountPoint == name)
            return &d;
    return nullptr;
}

bool DesktopHost::isFixed(const String& name)
{
    auto* d = drive(name);
    return d && d->kind == platform::linux_host::Drive::Fixed;
}

bool DesktopHost::isRemote(const String& name)
{
    auto* d = drive(name);
    return d && d->kind == platform::linux_host::Drive::Remote;
}

bool DesktopHost::isRemovable(const String& name)
{
    auto* d = drive(name);
    return d && d->kind == platform::linux_host::Drive::Removable;
}

// Only fixed drives are read: a network may not answer and a drive may hold no medium.
std::int64_t DesktopHost::freeDiskSpace(const String& name)
{
    return isFixed(name) ? platform::linux_host::freeBytes(name).value_or(0) : 0;
}

host::SmallInt DesktopHost::getFreeSystemResources(host::SmallInt type)
{
    return static_cast<host::SmallInt>(platform::linux_host::freeResourcePercent(type));
}

host::Array<String> DesktopHost::breakApart(const String& text, const String& separator)
{
    return platform::breakApart(text, separator);
}

String DesktopHost::format(const String& spec, host::Number value) { return platform::formatNumber(spec, value); }

// Without a display the event loop must not turn: it would find the broken
// connection and end the process inside the close handlers.
void DesktopHost::sleep(host::LongInt ms)
{
    if (detached_)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::max<host::LongInt>(0, ms), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DesktopHost::sleep()
{
    if (!detached_)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

host::FormHandle* DesktopHost::ownForm()
{
    if (FormView* running = runningForm())
        return &running->runtime();
    return forms_.empty() ? nullptr : &forms_.front()->runtime();
}

host::FormHandle* DesktopHost::attachForm(const String& title)
{
    for (const auto& f : forms_)
        if (!f->runtime().isClosed() && f->runtime().title() == title)
            return &f->runtime();
    return nullptr;
}

}  // namespace desktop
