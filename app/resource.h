// Resource ids shared by morven.rc and the program.
#pragma once

// The application icon: the program file's own icon and the picture of the About window.
#define IDI_MORVEN 1
// The pointing-hand pointer over the About window's web link.
#define IDC_POINTING_HAND 101
