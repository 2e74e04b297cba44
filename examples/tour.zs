# A tour of the bar: run, program, save, move, list, help, minimize and close.
program xterm
program Recorder.exe
open
click ZENTRKEY3
hover ZENTRKEY1
leave ZENTRKEY1
rclick ZENTRKEY5 ctrl
click EXEC
answer "xterm -title Zentrova"
click DOIT
click ZENTRKEY5
answer "Start a terminal"
rclick ZENTRKEY5 shift
hover ZENTRKEY5
cancel
rclick ZENTRKEY6
click MINIMBTN
answer "F5"
answer "Print"
rclick RECORDER shift
rclick RECORDER
click RECORDER
key ZENTRKEY1 F4 shift
click MOVER
click MOVER shift
click INFO
yes
no
rclick INFO
click MINIMBTN
click MINIMBTN
restore
run zentlist
rdouble BARPAGE
close
run zentlist
