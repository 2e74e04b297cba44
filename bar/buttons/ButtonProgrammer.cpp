// SPDX-License-Identifier: MIT
#include "bar/buttons/ButtonProgrammer.h"

#include "bar/buttons/StorableText.h"
#include "bar/layout/Names.h"
#include "bar/state/BarPage.h"
#include "bar/state/CommandCodes.h"
#include "bar/state/ErrorBox.h"

namespace bar {

namespace {
constexpr const char* selectPicture = "Select a graphic image for your command button";
constexpr const char* cancelledByUser = "Operation cancelled by user";
constexpr const char* pathTitle = "Enter full path to file:";
constexpr const char* unreadable = "Could not read from graphics file:\n";
constexpr const char* messageTitle = "Message..";
constexpr const char* messagePrompt = "Type your message string";
constexpr const char* directorySeparator = "/";
constexpr const char* commandPreset = "Type string here";
constexpr const char* keysTitle = "Sendkeys.. to Desktop";
constexpr const char* executeTitle = "Execute..";
constexpr const char* sendTitle = "Sendkeys..";
constexpr const char* playTitle = "Play (script)..";
}  // namespace

// The picture is applied only once a read has succeeded, so a bad file leaves the
// button, its path and the save indicator as they were.
void ButtonProgrammer::setPic(host::SmallInt n)
{
    BarPage& p = page_;
    p.bttnobj.attach(host_, p.objname[n]);
    host_.message(selectPicture);
    if (!host_.fileBrowser(p.fbi, p.picfile)) {
        host_.message(cancelledByUser);
        return;
    }
    p.picpath = p.sess.getAliasPath(p.fbi.Alias);
    host::String path = p.picpath + directorySeparator + p.picfile;
    if (!host_.readPicture(path, p.sesspic)) {
        host_.view(pathTitle, path);
        host_.sleep();
        if (!host_.readPicture(path, p.sesspic)) {
            reportError(host_, unreadable + path);
            return;
        }
    }
    if (!storable(host_, path))
        return;
    host::UIObject userpic = p.bttnobj.child(host_, names::userPic);
    userpic.setVisible(true);
    userpic.setPicture(p.sesspic);
    p.bttnpic.set(n, path);
    p.bttnobj.child(host_, names::number).setVisible(false);
    p.recordButtonChange();
}

// An empty message is a message: only one never set starts from the prompt.
void ButtonProgrammer::setMsg(host::SmallInt n)
{
    BarPage& p = page_;
    const host::String preset = p.bttnmsg.valueOr(n, messagePrompt);
    host::String message = preset;
    host_.view(messageTitle, message);
    host_.sleep();
    if (message == preset || !storable(host_, message))
        return;
    p.bttnmsg.set(n, message);
    p.recordButtonChange();
}

// A dialog that comes back with its preset was cancelled, whichever way; for a
// program with keys a cancel of either dialog drops the whole entry.
void ButtonProgrammer::setCmd(const std::optional<host::String>& opt)
{
    BarPage& p = page_;
    p.cmd = commandPreset;
    host::String program;
    auto ask = [this, &p](const char* title) {
        host_.view(title, p.cmd);
        host_.sleep();
    };
    const host::String code = opt.value_or("");
    if (code == codes::keys) {
        ask(keysTitle);
    } else if (code == codes::program) {
        ask(executeTitle);
    } else if (code == codes::programThenKeys) {
        ask(executeTitle);
        // A refused program ends the entry before the keys are asked for.
        if (p.cmd != commandPreset && !storable(host_, p.cmd))
            p.cmd = commandPreset;
        if (p.cmd != commandPreset) {
            program = p.cmd;
            p.cmd = commandPreset;
            ask(sendTitle);
        }
    } else if (code == codes::script) {
        ask(playTitle);
    }
    // hot names a button whenever the page was reached by its gesture.
    if (p.cmd != commandPreset && p.hot >= 1 && p.hot <= p.nbtns && storable(host_, p.cmd)) {
        p.cmdcode.set(p.hot, code);
        p.bttncmd.set(p.hot, code == codes::programThenKeys ? program + codes::programAndKeys + p.cmd : p.cmd);
        p.recordButtonChange();
    }
    p.cmd = "";
}

}  // namespace bar
