# A start with a settings file and a macro list: no report, the bar placed below the SpeedBar.
screen 600
open
inspect BARPAGE cmdcode
inspect BARPAGE bttnmsg
inspect BARPAGE maclist
inspect RECORDER execrec
inspect RECORDER reckeys
inspect BARFORM Position
