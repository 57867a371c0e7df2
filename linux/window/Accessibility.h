// SPDX-License-Identifier: MIT
// What assistive technology sees of the main window: the form without the hidden
// trace button, the link as a link that can be followed, and the trace button itself
// with nothing to offer, should anything reach it; "+" and "-" described with their
// keys, which their press actions name as key bindings; the glow as a named
// animation, not a bare filler, and the panel as a named group.
#pragma once

class QPushButton;

// Installs the window's accessible interfaces; idempotent. Before the controls are
// made: Qt keeps the interface it first made for a control, which its own would be.
bool InstallAccessibility();
// Describes "+" and "-" for assistive technology, with the keys that press them.
void DescribeButtons(QPushButton* start, QPushButton* stop);
