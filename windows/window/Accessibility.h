// SPDX-License-Identifier: MIT
// What screen readers see of the main window, through Microsoft Active Accessibility
// (which UI Automation reads as well): the form's own IAccessible objects, given in
// answer to WM_GETOBJECT. "+" and "-" are push buttons named by what they do, with
// their keys as shortcuts; the emblem is a graphic with a name and a description; the
// link is a link whose value is its address and whose default action follows it; the
// hidden trace button is no part of the tree at all.
//
// Annotating Windows' own objects (IAccPropServices) would do on Windows, but Wine's
// is a stub (E_NOTIMPL), and Wine's own objects give a button neither its role nor
// its action; objects of the form's own give the same answers everywhere.
#pragma once

#include "Win32.h"

#include <memory>
#include <vector>

class Accessible;

// The accessible objects of one form's windows, for as long as they live. Destroyed
// after the windows, it cuts every object off from its window and from any client
// still holding it; they answer nothing after that.
class FormAccessibility {
public:
    struct Control {
        HWND Window;
        int Parent; // index of the parent in the list; -1 for the form itself
        long Role;
        const wchar_t* Name; // nullptr: the window's own text
        const wchar_t* Description;
        const wchar_t* Value;
        const wchar_t* Shortcut;
        const wchar_t* DefaultAction; // done by posting BM_CLICK to the window
    };

    // The form first, then each control after its parent, children in tab order.
    explicit FormAccessibility(const std::vector<Control>& controls);
    ~FormAccessibility();
    FormAccessibility(const FormAccessibility&) = delete;
    FormAccessibility& operator=(const FormAccessibility&) = delete;

private:
    std::vector<Accessible*> Objects;
};
