// The application-wide cursor that the link and the OK button of the About
// box set while the pointer is over them.
#pragma once

// The hand pointer over every window of the program.
void ShowHandCursor();
// The default cursor again; does nothing when the hand is not shown.
void ShowDefaultCursor();
