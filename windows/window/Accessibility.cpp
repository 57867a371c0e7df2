// SPDX-License-Identifier: MIT
#include "Accessibility.h"

#include <commctrl.h>
#include <oleacc.h>

// Interface identifiers by __uuidof: the import library of oleacc.dll would give its
// exported IID_IAccessible as a function's address, not the identifier.

#include <string>

namespace {

// Gives the form's windows objects that a screen reader can question through IAccessible.
// FormAccessibility makes one Accessible for each control, linked into a tree by parent index, and
// each subclasses its window to answer WM_GETOBJECT with itself. Calls about a single object pass
// through Check, which refuses a disconnected object and any child id but the object's own.
// Clients may hold references longer than the form lives, so the end comes in two steps:
// Disconnect cuts every object off from its window and its relatives, and then the form's own
// references are released.
bool IsSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// A string for a client: S_FALSE and no string when there is none.
HRESULT Answer(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An empty string counts as none, so a control without a value or a shortcut needs no case of
    // its own.
    if (text.empty())
        return S_FALSE;
    *out = SysAllocString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A std::wstring can't be built from a null pointer, and the controls' optional texts may be null.
std::wstring Text(const wchar_t* text)
{
    return text ? text : L"";
}

} // namespace

// One control as a screen reader sees it. Its answers about itself come from its
// window as it is now (enabled, shown, focused, where); the rest is fixed. It names its
// window (IOleWindow), as Windows' own objects do.
class Accessible final : public IAccessible, public IOleWindow {
public:
    // A null name and an empty one differ: with null, get_accName reads the window's text at each
    // call, while an empty name is fixed and answers that there is none.
    Accessible(const FormAccessibility::Control& control, Accessible* parent)
        : Window(control.Window),
          Parent(parent),
          Role(control.Role),
          HasName(control.Name != nullptr),
          Name(Text(control.Name)),
          Description(Text(control.Description)),
          Value(Text(control.Value)),
          Shortcut(Text(control.Shortcut)),
          DefaultAction(Text(control.DefaultAction))
    {
        // Children stand in the order of their creation, which get_accChild, accNavigate and
        // accHitTest all follow.
        if (Parent)
            Parent->Children.push_back(this);
        // The window gets a bare pointer that holds no reference, so the subclass has to be
        // removed before the object can go; Disconnect does that.
        SetWindowSubclass(Window, AnswerGetObject, 0, reinterpret_cast<DWORD_PTR>(this));
    }

    // Cut off from the window and the other objects; every call fails from now on.
    void Disconnect()
    {
        // Removal finds the subclass by the same procedure and id, 0, that installed it.
        if (Window)
            RemoveWindowSubclass(Window, AnswerGetObject, 0);
        // A null Window is the mark of a disconnected object that the other methods test for.
        Window = nullptr;
        Parent = nullptr;
        Children.clear();
        // Ends the connections of clients in other processes, whose references would otherwise
        // keep the object alive.
        CoDisconnectObject(static_cast<IAccessible*>(this), 0);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Both base interfaces contain an IUnknown. COM tells objects apart by that pointer, so it
        // must always be the same one, here the one within IAccessible.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        if (id == __uuidof(IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&References)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const LONG left = InterlockedDecrement(&References);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: clients call IAccessible's methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!Window)
            return RPC_E_DISCONNECTED;
        // QueryInterface adds the reference that the caller must release.
        if (Parent)
            return Parent->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(parent));
        // The form's client area sits in Windows' own object of the whole window.
        return AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<long>(Children.size());
        return Window ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!Window)
            return RPC_E_DISCONNECTED;
        // Child ids count from 1, as 0 is CHILDID_SELF: with three children, 1 to 3 are valid and
        // 1 gives Children[0].
        if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > static_cast<long>(Children.size()))
            return E_INVALIDARG;
        return Children[static_cast<std::size_t>(child.lVal - 1)]->QueryInterface(__uuidof(IDispatch),
                                                                                  reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (const HRESULT wrong = Check(child))
            return wrong;
        if (HasName)
            return Answer(Name, name);
        // Holds 255 characters and the closing null; a longer text is cut.
        wchar_t text[256];
        GetWindowTextW(Window, text, 256);
        return Answer(text, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        const HRESULT wrong = Check(child);
        return wrong ? wrong : Answer(Value, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        const HRESULT wrong = Check(child);
        return wrong ? wrong : Answer(Description, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!role)
            return E_POINTER;
        // Comes before the check, so that a caller who gets an error still finds an empty variant
        // rather than stray contents.
        VariantInit(role);
        if (const HRESULT wrong = Check(child))
            return wrong;
        role->vt = VT_I4;
        role->lVal = Role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        if (!state)
            return E_POINTER;
        VariantInit(state);
        if (const HRESULT wrong = Check(child))
            return wrong;
        const LONG style = GetWindowLongW(Window, GWL_STYLE);
        long s = 0;
        // IsWindowVisible looks at the parents' style too, so a control on a hidden panel counts
        // as invisible even if its own style says it is shown.
        if (!IsWindowVisible(Window))
            s |= STATE_SYSTEM_INVISIBLE;
        if (!IsWindowEnabled(Window))
            s |= STATE_SYSTEM_UNAVAILABLE;
        if (style & WS_TABSTOP)
            s |= STATE_SYSTEM_FOCUSABLE;
        // GetFocus knows only the windows of the calling thread's message queue and gives null
        // when the focus is elsewhere.
        if (GetFocus() == Window)
            s |= STATE_SYSTEM_FOCUSED;
        // The low style bits mean something different in each window class, so they are read as a
        // button type only for a push button.
        if (Role == ROLE_SYSTEM_PUSHBUTTON && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            s |= STATE_SYSTEM_DEFAULT;
        if (Role == ROLE_SYSTEM_LINK)
            s |= STATE_SYSTEM_LINKED;
        state->vt = VT_I4;
        state->lVal = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        const HRESULT wrong = Check(child);
        return wrong ? wrong : Answer({}, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        const HRESULT wrong = Check(child);
        return wrong ? wrong : Answer(Shortcut, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (!focus)
            return E_POINTER;
        VariantInit(focus);
        if (!Window)
            return RPC_E_DISCONNECTED;
        // Three outcomes: the object's own id if its window has the focus, a child object if the
        // focus is on or inside that child, and otherwise S_FALSE with an empty variant.
        const HWND focused = GetFocus();
        if (focused == Window) {
            focus->vt = VT_I4;
            focus->lVal = CHILDID_SELF;
            return S_OK;
        }
        // IsChild covers descendants at any depth, so a focus deeper down is reported as the
        // direct child that contains it; the client asks that child in turn.
        for (Accessible* child : Children)
            if (child->Window == focused || IsChild(child->Window, focused)) {
                focus->vt = VT_DISPATCH;
                return child->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&focus->pdispVal));
            }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        if (selection)
            VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        const HRESULT wrong = Check(child);
        return wrong ? wrong : Answer(DefaultAction, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        if (const HRESULT wrong = Check(child))
            return wrong;
        // Only the bare flag is accepted: combined with a selection flag it is refused, as is a
        // control that can't take the focus now.
        if (flags != SELFLAG_TAKEFOCUS || !(GetWindowLongW(Window, GWL_STYLE) & WS_TABSTOP) || !IsWindowVisible(Window)
            || !IsWindowEnabled(Window))
            return DISP_E_MEMBERNOTFOUND;
        SetFocus(Window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        if (!left || !top || !width || !height)
            return E_POINTER;
        if (const HRESULT wrong = Check(child))
            return wrong;
        // The client area, where the children are: for the form it lies inside the
        // caption and the frame; a control has no frame, so it is the whole window.
        RECT r;
        GetClientRect(Window, &r);
        // Converts the rectangle's two corners, as two points, from client to screen coordinates,
        // which is what clients expect.
        MapWindowPoints(Window, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        if (!end)
            return E_POINTER;
        VariantInit(end);
        if (const HRESULT wrong = Check(start))
            return wrong;
        const Accessible* found = nullptr;
        switch (direction) {
        case NAVDIR_FIRSTCHILD: found = Children.empty() ? nullptr : Children.front(); break;
        case NAVDIR_LASTCHILD: found = Children.empty() ? nullptr : Children.back(); break;
        case NAVDIR_NEXT:
        case NAVDIR_PREVIOUS:
            // A root object has no siblings, so found stays null and the answer is S_FALSE.
            if (Parent) {
                const auto& siblings = Parent->Children;
                for (std::size_t i = 0; i < siblings.size(); ++i)
                    if (siblings[i] == this) {
                        // Nothing wraps around: with three siblings, NEXT from index 2 fails 3 <
                        // 3, and PREVIOUS from index 0 finds nothing either.
                        if (direction == NAVDIR_NEXT && i + 1 < siblings.size())
                            found = siblings[i + 1];
                        if (direction == NAVDIR_PREVIOUS && i > 0)
                            found = siblings[i - 1];
                    }
            }
            break;
        // The directions on the screen (up, down, left, right) end here; only the order of the
        // tree can be walked.
        default: return DISP_E_MEMBERNOTFOUND;
        }
        if (!found)
            return S_FALSE;
        end->vt = VT_DISPATCH;
        return const_cast<Accessible*>(found)->QueryInterface(__uuidof(IDispatch),
                                                              reinterpret_cast<void**>(&end->pdispVal));
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override
    {
        if (!hit)
            return E_POINTER;
        VariantInit(hit);
        if (!Window)
            return RPC_E_DISCONNECTED;
        const POINT at{x, y};
        RECT r;
        // The whole window with its frame, in screen coordinates like x and y, so a point on the
        // form's caption counts as the form itself, although accLocation gives the client area
        // only.
        GetWindowRect(Window, &r);
        if (!PtInRect(&r, at))
            return S_FALSE;
        // Only direct children are tried, and the first visible one that contains the point wins.
        // A point in a nested control gives its container, which the client then asks again.
        for (Accessible* child : Children) {
            GetWindowRect(child->Window, &r);
            if (IsWindowVisible(child->Window) && PtInRect(&r, at)) {
                hit->vt = VT_DISPATCH;
                return child->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&hit->pdispVal));
            }
        }
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        if (const HRESULT wrong = Check(child))
            return wrong;
        // Controls without a default action are refused here, so the click below goes only to
        // those that were given one.
        if (DefaultAction.empty())
            return DISP_E_MEMBERNOTFOUND;
        if (!IsWindowVisible(Window) || !IsWindowEnabled(Window))
            return E_FAIL;
        // Posted: a client's call must not wait for the animation a press may start.
        PostMessageW(Window, BM_CLICK, 0, 0);
        // Says that the press was queued, not that its handler has run.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = Window;
        return Window ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    // Private, so that the object can't be deleted directly or live on the stack; Release is the
    // only way out.
    ~Accessible() = default;

    // Nothing but the object itself is asked of it (its children are objects of their own).
    HRESULT Check(const VARIANT& child) const
    {
        // Tested first, so a disconnected object says so whatever child it is asked about. S_OK is
        // 0, which lets callers treat any nonzero result as the error to return.
        if (!Window)
            return RPC_E_DISCONNECTED;
        return IsSelf(child) ? S_OK : E_INVALIDARG;
    }

    static LRESULT CALLBACK AnswerGetObject(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data)
    {
        // OBJID_CLIENT is negative, and in a 64-bit process lParam may arrive with or without its
        // sign extended. Cutting it to 32 bits makes both forms compare equal; other object ids go
        // on to the default handling.
        if (message == WM_GETOBJECT && static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT)
            return LresultFromObject(__uuidof(IAccessible), wParam,
                                     static_cast<IAccessible*>(reinterpret_cast<Accessible*>(data)));
        // This is the last message a window gets, and a subclass must be removed before the window
        // is gone.
        if (message == WM_NCDESTROY)
            RemoveWindowSubclass(window, AnswerGetObject, 0);
        return DefSubclassProc(window, message, wParam, lParam);
    }

    // The first reference belongs to FormAccessibility, which gives it up in its destructor.
    LONG References = 1;
    HWND Window;
    Accessible* Parent;
    // Bare pointers without references, as Parent is: parent and child holding each other would
    // never be freed. They stay valid because all objects are disconnected before any is released.
    std::vector<Accessible*> Children;
    const long Role;
    const bool HasName;
    const std::wstring Name, Description, Value, Shortcut, DefaultAction;
};

FormAccessibility::FormAccessibility(const std::vector<Control>& controls)
{
    // Parent is an index into the same list, negative for none, and must point to an earlier
    // entry, whose object already exists. Parents -1, 0, 0, 2 make entry 0 the root, 1 and 2 its
    // children, and 3 a child of 2.
    for (const Control& control : controls)
        Objects.push_back(new Accessible(control, control.Parent < 0 ? nullptr : Objects[std::size_t(control.Parent)]));
}

FormAccessibility::~FormAccessibility()
{
    // Two passes, because releasing may delete an object at once: by then no other object may
    // still point to it. One that a client still holds lives on, disconnected, until the client
    // releases it.
    for (Accessible* object : Objects)
        object->Disconnect();
    for (Accessible* object : Objects)
        object->Release();
}
