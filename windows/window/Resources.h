// SPDX-License-Identifier: MIT
// Identifiers of nivra.exe's resources and controls, shared by the resource script
// and the code.
#pragma once

#define IDB_EMBLEM 101 // the maker's emblem, 184 x 79, 24 bits a pixel
#define IDA_KEYS 102   // the keys of the buttons "+" and "-"

// Control identifiers; the tab order is the order of creation.
#define IDC_BUTTON3 3
#define IDC_BUTTON4 4
#define IDC_BUTTON1 1001
#define IDC_PANEL1 10
#define IDC_IMAGE1 11
#define IDC_LABEL1 12
