// SPDX-License-Identifier: MIT
// The objects the bar's code reaches by name, in one place: full dotted paths below the
// form, as the layout builds them. The form document hands them to the host, which
// refuses to bind a form whose layout lacks any of them.
#pragma once

#include <array>
#include <string>

namespace bar::names {

inline constexpr const char* form = "BARFORM";
inline constexpr const char* barPage = "BARPAGE";
inline constexpr const char* cmdPage = "CMDPAGE";
inline constexpr const char* recorder = "BARPAGE.RECORDER";
inline constexpr const char* recorderGraphic = "BARPAGE.RECORDER.GRAPHIC";
inline constexpr const char* saveClose = "BARPAGE.SAVECLOSE";
inline constexpr const char* tools = "BARPAGE.TOOLS";
inline constexpr const char* minimBtn = "BARPAGE.MINIMBTN";
inline constexpr const char* minChar = "BARPAGE.MINIMBTN.MINCHAR";
inline constexpr const char* mover = "BARPAGE.MOVER";
inline constexpr const char* info = "BARPAGE.INFO";
inline constexpr const char* infoGraphic = "BARPAGE.INFO.GRAPHIC";
inline constexpr const char* xywh = "CMDPAGE.XYWH";
inline constexpr const char* cmdOpts = "CMDPAGE.CMDBOX.CMDOPTS";
inline constexpr const char* menuOption = "CMDPAGE.CMDBOX.CMDOPTS.MENU";
inline constexpr const char* execOption = "CMDPAGE.CMDBOX.CMDOPTS.EXEC";
inline constexpr const char* sendOption = "CMDPAGE.CMDBOX.CMDOPTS.SEND";
inline constexpr const char* playOption = "CMDPAGE.CMDBOX.CMDOPTS.PLAY";
inline constexpr const char* doitBox = "CMDPAGE.CMDBOX.DOITBOX";
inline constexpr const char* doit = "CMDPAGE.CMDBOX.DOITBOX.DOIT";
inline constexpr const char* dontBox = "CMDPAGE.CMDBOX.DONTBOX";
inline constexpr const char* dont = "CMDPAGE.CMDBOX.DONTBOX.DONT";

// The paths above that the code reaches by name, beside them so that a new one is listed
// where it is made; the command options and the buttons are listed from their tables.
inline constexpr std::array fixedPaths{barPage, recorder, recorderGraphic, saveClose, tools,   minimBtn, minChar,
                                       mover,   info,     infoGraphic,     xywh,      cmdOpts, doitBox,  doit,
                                       dontBox, dont};

// The sixteen buttons are named by this and their number; each holds a number and a picture.
inline constexpr const char* keyPrefix = "ZENTRKEY";
inline constexpr int keyCount = 16;
inline constexpr const char* number = "NUMBER";
inline constexpr const char* userPic = "USERPIC";
// A command option's label, below the option.
inline constexpr const char* optionLabel = "TXT";

inline std::string key(int n) { return std::string(barPage) + "." + keyPrefix + std::to_string(n); }

}  // namespace bar::names
