// SPDX-License-Identifier: MIT
// What assistive technology sees of the main window: the form without the hidden
// trace button, the link as a link that can be followed, and the trace button itself
// with nothing to offer, should anything reach it; "+" and "-" described with their keys.
#pragma once

class QPushButton;

// Installs the window's accessible interfaces; idempotent.
void InstallAccessibility();
// Describes "+" and "-" for assistive technology, with the keys that press them.
void DescribeButtons(QPushButton* start, QPushButton* stop);
