// SPDX-License-Identifier: MIT
#include "HackDrawing.h"

#include "HackSignals.h"

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

template <typename T>
struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p; }
};
template <typename T>
Freed(T*) -> Freed<T>;

// Everything the hack holds of the X server. The glow's own pixels go into a pixmap
// of the server's, which RENDER scales onto the window. A server on this machine with
// MIT-SHM shares that pixmap's memory with the hack; any other is sent the pixels.
class Hack {
public:
    Hack(xcb_connection_t* connection, const SaverOptions& options) : X(connection), Glows(options) {}
    ~Hack();

    // Takes the window to draw into: `window`, or one of the hack's own on `screen`
    // when 0. Gives an exit status when that fails.
    std::optional<int> Attach(xcb_window_t window, xcb_screen_t* screen);
    // Draws frame after frame until the window or the server goes away (status 0),
    // or a signal arrives (nothing: the caller ends with the signal).
    std::optional<int> Run();

private:
    bool FindFormats(xcb_visualid_t visual);
    // Whether the server can take the glow's pixels from shared memory.
    bool CanShare();
    // GlowPixmap made in memory shared with the server, black; false if that cannot
    // be had, leaving none.
    bool SharePixmap(std::int32_t width, std::int32_t height);
    void DropImage();
    void NewGlow(std::int32_t width, std::int32_t height);
    // The glow's pixels in `glow`, into GlowPixmap.
    void Upload(const Box& glow);
    void Show(const Box& screen);
    // Handles what the server sent; status 0 when the window is gone.
    std::optional<int> HandleEvents();
    std::optional<int> Handle(const xcb_generic_event_t* event);
    bool WindowGone();
    // Says in one line which request the X server refused.
    void Report(const xcb_generic_error_t& error) const;
    // A top-level window of the hack's own, to be mapped, that a window manager may close.
    xcb_window_t OpenWindow();

    xcb_connection_t* X;
    Saver Glows;
    const xcb_setup_t* Setup = nullptr;
    xcb_screen_t* Screen = nullptr;
    xcb_window_t Window = 0;
    bool OwnWindow = false;
    xcb_atom_t DeleteWindow = 0;
    std::uint8_t RenderError = 0; // RENDER's first error code
    xcb_render_pictformat_t WindowFormat = 0, GlowFormat = 0;
    xcb_render_picture_t WindowPicture = 0, GlowPicture = 0;
    xcb_pixmap_t GlowPixmap = 0;
    xcb_gcontext_t Context = 0;
    std::vector<std::uint8_t> Rows; // a block of the glow, top-down, for the server
    bool Sharing = false;           // the glow's pixels go through shared memory
    xcb_shm_seg_t Segment = 0;
    std::uint8_t* Image = nullptr; // GlowPixmap's pixels, top-down, 4 bytes each
    std::size_t ImageBytes = 0;
    Box Exposed;
    unsigned PendingSync = 0; // the round trip after the last frame, not yet answered
};

Hack::~Hack()
{
    if (GlowPicture)
        xcb_render_free_picture(X, GlowPicture);
    if (WindowPicture)
        xcb_render_free_picture(X, WindowPicture);
    if (GlowPixmap)
        xcb_free_pixmap(X, GlowPixmap);
    DropImage();
    if (Context)
        xcb_free_gc(X, Context);
    xcb_flush(X);
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name)
{
    Freed reply{xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::uint16_t(std::strlen(name)), name), nullptr)};
    return reply ? reply->atom : 0;
}

// The root window, or the virtual root a desktop may lay over it (__SWM_VROOT).
xcb_window_t VirtualRoot(xcb_connection_t* x, xcb_window_t root)
{
    const xcb_atom_t vroot = Atom(x, "__SWM_VROOT");
    if (!vroot)
        return root;
    Freed tree{xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr)};
    if (!tree)
        return root;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
        Freed property{
            xcb_get_property_reply(x, xcb_get_property(x, 0, children[i], vroot, XCB_ATOM_WINDOW, 0, 1), nullptr)};
        if (property && property->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(property.p) == 4)
            return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.p));
    }
    return root;
}

std::optional<int> Hack::Attach(xcb_window_t window, xcb_screen_t* screen)
{
    Setup = xcb_get_setup(X);
    Screen = screen;
    if (Setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        std::fputs("nivra: the X server wants pixels in an order the saver does not write\n", stderr);
        return 1;
    }
    Freed render{xcb_render_query_version_reply(X, xcb_render_query_version(X, 0, 11), nullptr)};
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(X, &xcb_render_id);
    if (!render || !extension || !extension->present) {
        std::fputs("nivra: the X server has no RENDER extension\n", stderr);
        return 1;
    }
    RenderError = extension->first_error;

    OwnWindow = !window;
    Window = OwnWindow ? OpenWindow() : window;
    // Ours, beside whatever else its owner listens to: these three are shared.
    const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(X, Window, XCB_CW_EVENT_MASK, &mask);
    if (OwnWindow)
        xcb_map_window(X, Window);

    Freed attributes{xcb_get_window_attributes_reply(X, xcb_get_window_attributes(X, Window), nullptr)};
    Freed geometry{xcb_get_geometry_reply(X, xcb_get_geometry(X, Window), nullptr)};
    if (!attributes || !geometry) {
        std::fprintf(stderr, "nivra: there is no window 0x%x\n", unsigned(Window));
        return 1;
    }
    // The glow's pixmaps go on the window's screen, whichever the connection named.
    for (auto roots = xcb_setup_roots_iterator(Setup); roots.rem; xcb_screen_next(&roots))
        if (roots.data->root == geometry->root)
            Screen = roots.data;
    if (!FindFormats(attributes->visual)) {
        std::fputs("nivra: the window's visual has no picture format the saver can draw into\n", stderr);
        return 1;
    }
    WindowPicture = xcb_generate_id(X);
    xcb_render_create_picture(X, WindowPicture, Window, WindowFormat, 0, nullptr);
    Sharing = CanShare();
    NewGlow(geometry->width, geometry->height);
    return std::nullopt;
}

xcb_window_t Hack::OpenWindow()
{
    const xcb_window_t window = xcb_generate_id(X);
    const std::uint32_t values[] = {Screen->black_pixel, 0};
    xcb_create_window(X, XCB_COPY_FROM_PARENT, window, Screen->root, 0, 0, 960, 540, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      Screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(X, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 5, "nivra");
    xcb_change_property(X, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 12, "nivra\0nivra\0");
    DeleteWindow = Atom(X, "WM_DELETE_WINDOW");
    if (const xcb_atom_t protocols = Atom(X, "WM_PROTOCOLS"); protocols && DeleteWindow)
        xcb_change_property(X, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &DeleteWindow);
    return window;
}

bool Hack::FindFormats(xcb_visualid_t visual)
{
    Freed formats{xcb_render_query_pict_formats_reply(X, xcb_render_query_pict_formats(X), nullptr)};
    if (!formats)
        return false;
    // The glow's own: 24 bits, red, green and blue a byte each, as its pixels are stored.
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.p); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 24 && f.direct.red_shift == 16
            && f.direct.red_mask == 0xff && f.direct.green_shift == 8 && f.direct.green_mask == 0xff
            && f.direct.blue_shift == 0 && f.direct.blue_mask == 0xff && f.direct.alpha_mask == 0)
            GlowFormat = f.id;
    }
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.p); screens.rem;
         xcb_render_pictscreen_next(&screens))
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths))
            for (auto v = xcb_render_pictdepth_visuals_iterator(depths.data); v.rem; xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual)
                    WindowFormat = v.data->format;
    // Pixels of depth 24 go to the server 4 bytes each.
    bool fourBytes = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(Setup); it.rem; xcb_format_next(&it))
        fourBytes |= it.data->depth == 24 && it.data->bits_per_pixel == 32;
    return GlowFormat && WindowFormat && fourBytes;
}

bool Hack::CanShare()
{
    // The memory goes to the server as a file descriptor, which only a local socket
    // carries.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(xcb_get_file_descriptor(X), reinterpret_cast<sockaddr*>(&address), &length) != 0
        || address.ss_family != AF_UNIX)
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(X, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    Freed version{xcb_shm_query_version_reply(X, xcb_shm_query_version(X), nullptr)};
    return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
}

void Hack::DropImage()
{
    if (Segment)
        xcb_shm_detach(X, Segment);
    if (Image)
        ::munmap(Image, ImageBytes);
    Segment = 0;
    Image = nullptr;
    ImageBytes = 0;
}

bool Hack::SharePixmap(std::int32_t width, std::int32_t height)
{
    DropImage();
    const std::size_t bytes = std::size_t(std::max(width, 1)) * std::size_t(std::max(height, 1)) * 4;
    const int fd = ::memfd_create("nivra-glow", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    void* image = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        image = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (image == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    Image = static_cast<std::uint8_t*>(image);
    ImageBytes = bytes;
    Segment = xcb_generate_id(X);
    // Writable, as a pixmap's memory must be. The call takes the descriptor and closes it.
    if (Freed error{xcb_request_check(X, xcb_shm_attach_fd_checked(X, Segment, fd, 0))}) {
        Segment = 0;
        DropImage();
        return false;
    }
    GlowPixmap = xcb_generate_id(X);
    if (Freed error{
            xcb_request_check(X, xcb_shm_create_pixmap_checked(X, GlowPixmap, Screen->root, std::uint16_t(width),
                                                               std::uint16_t(height), 24, Segment, 0))}) {
        GlowPixmap = 0;
        DropImage();
        return false;
    }
    return true;
}

// The 16.16 fixed-point number nearest to 1 / n.
xcb_render_fixed_t Reciprocal(std::int32_t n)
{
    return static_cast<xcb_render_fixed_t>((std::int64_t{65536} + n / 2) / n);
}

void Hack::NewGlow(std::int32_t width, std::int32_t height)
{
    if (GlowPicture)
        xcb_render_free_picture(X, GlowPicture);
    if (GlowPixmap)
        xcb_free_pixmap(X, GlowPixmap);
    GlowPicture = GlowPixmap = 0;
    Glows.Resize(width, height, SaverClock::now());
    const SaverLayout& layout = Glows.Layout();
    if (!Glows.Glow() || layout.GlowWidth > 32767 || layout.GlowHeight > 32767)
        return;
    if (Sharing && !SharePixmap(layout.GlowWidth, layout.GlowHeight))
        Sharing = false; // the pixels go through the connection from now on
    if (!Sharing) {
        GlowPixmap = xcb_generate_id(X);
        xcb_create_pixmap(X, 24, GlowPixmap, Screen->root, std::uint16_t(layout.GlowWidth),
                          std::uint16_t(layout.GlowHeight));
    }
    if (Context)
        xcb_free_gc(X, Context);
    Context = xcb_generate_id(X);
    xcb_create_gc(X, Context, GlowPixmap, 0, nullptr);
    GlowPicture = xcb_generate_id(X);
    xcb_render_create_picture(X, GlowPicture, GlowPixmap, GlowFormat, 0, nullptr);
    // The server scales: screen pixel x shows glow pixel (x − OffsetX) div Scale.
    const xcb_render_fixed_t f = Reciprocal(layout.Scale);
    const xcb_render_transform_t scale{f, 0, 0, 0, f, 0, 0, 0, 65536};
    xcb_render_set_picture_transform(X, GlowPicture, scale);
    xcb_render_set_picture_filter(X, GlowPicture, 7, "nearest", 0, nullptr);
}

void Hack::Upload(const Box& glow)
{
    const FLClass* current = Glows.Glow();
    if (!GlowPixmap || !current || glow.Empty())
        return;
    const std::size_t rowBytes = std::size_t(glow.Width()) * 4;
    if (Sharing) { // the server reads it there once the frame is asked for
        const std::size_t pitch = std::size_t(Glows.Layout().GlowWidth) * 4;
        for (std::int32_t y = glow.Top; y < glow.Bottom; ++y)
            std::memcpy(Image + pitch * std::size_t(y) + std::size_t(glow.Left) * 4,
                        current->ColorBuf.Row(y) + std::size_t(glow.Left) * 4, rowBytes);
        return;
    }
    // As many rows a request as the server takes.
    const std::size_t room = std::size_t(xcb_get_maximum_request_length(X)) * 4 - 64;
    const std::int32_t perRequest = static_cast<std::int32_t>(std::max<std::size_t>(1, room / rowBytes));
    for (std::int32_t top = glow.Top; top < glow.Bottom; top += perRequest) {
        const std::int32_t rows = std::min(perRequest, glow.Bottom - top);
        Rows.resize(rowBytes * std::size_t(rows));
        for (std::int32_t y = 0; y < rows; ++y)
            std::memcpy(Rows.data() + rowBytes * std::size_t(y),
                        current->ColorBuf.Row(top + y) + std::size_t(glow.Left) * 4, rowBytes);
        xcb_put_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, GlowPixmap, Context, std::uint16_t(glow.Width()),
                      std::uint16_t(rows), std::int16_t(glow.Left), std::int16_t(top), 0, 24,
                      std::uint32_t(Rows.size()), Rows.data());
    }
}

void Hack::Show(const Box& screen)
{
    const Box box = screen.ClippedTo(std::min(Glows.Width(), 32767), std::min(Glows.Height(), 32767));
    if (box.Empty() || !GlowPicture)
        return;
    const SaverLayout& layout = Glows.Layout();
    xcb_render_composite(X, XCB_RENDER_PICT_OP_SRC, GlowPicture, XCB_NONE, WindowPicture,
                         std::int16_t(box.Left - layout.OffsetX), std::int16_t(box.Top - layout.OffsetY), 0, 0,
                         std::int16_t(box.Left), std::int16_t(box.Top), std::uint16_t(box.Width()),
                         std::uint16_t(box.Height()));
}

bool Hack::WindowGone()
{
    Freed geometry{xcb_get_geometry_reply(X, xcb_get_geometry(X, Window), nullptr)};
    return !geometry;
}

void Hack::Report(const xcb_generic_error_t& error) const
{
    static constexpr const char* Core[] = {"",          "BadRequest", "BadValue",         "BadWindow",   "BadPixmap",
                                           "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",    "BadDrawable",
                                           "BadAccess", "BadAlloc",   "BadColormap",      "BadGContext", "BadIDChoice",
                                           "BadName",   "BadLength",  "BadImplementation"};
    static constexpr const char* Render[] = {"BadPictFormat", "BadPicture", "BadPictOp", "BadGlyphSet", "BadGlyph"};
    const unsigned code = error.error_code;
    std::string name = "error " + std::to_string(code);
    if (code > 0 && code < std::size(Core))
        name = Core[code];
    else if (code >= RenderError && code - RenderError < std::size(Render))
        name = Render[code - RenderError];
    std::fprintf(stderr, "nivra: the X server refused the saver's drawing (%s, request %u.%u)\n", name.c_str(),
                 unsigned(error.major_code), unsigned(error.minor_code));
}

std::optional<int> Hack::HandleEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(X)) {
        Freed owned{event};
        if (const auto status = Handle(event))
            return status;
    }
    if (xcb_connection_has_error(X))
        return 0;
    if (PendingSync) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(X, PendingSync, &reply, &error)) {
            std::free(reply);
            std::free(error);
            PendingSync = 0;
        }
    }
    return std::nullopt;
}

std::optional<int> Hack::Handle(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case 0: // an error: the window's going, or a request the saver cannot do without
        if (WindowGone())
            return 0;
        Report(*reinterpret_cast<const xcb_generic_error_t*>(event));
        return 1;
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        Exposed = Exposed.With({e->x, e->y, e->x + e->width, e->y + e->height});
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->window == Window && (e->width != Glows.Width() || e->height != Glows.Height()))
            NewGlow(e->width, e->height);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == Window)
            return 0;
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (OwnWindow && e->format == 32 && e->data.data32[0] == DeleteWindow)
            return 0;
        break;
    }
    default: break;
    }
    return std::nullopt;
}

std::optional<int> Hack::Run()
{
    const int connection = xcb_get_file_descriptor(X);
    while (!CaughtSignal()) {
        if (const auto status = HandleEvents())
            return status;
        const auto now = SaverClock::now();
        // One frame at a time in the server: the next waits for the last to be drawn.
        const bool due = now >= Glows.Due() && !PendingSync;
        if (due || !Exposed.Empty()) {
            Box screen = Exposed;
            Exposed = {};
            if (due) {
                const SaverFrame frame = Glows.Step(now);
                Upload(frame.Glow);
                screen = screen.With(frame.Screen);
            }
            Show(screen);
            PendingSync = xcb_get_input_focus(X).sequence;
            xcb_flush(X);
            continue;
        }
        // Wait for the server, a signal or the next frame's time.
        pollfd fds[] = {{connection, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
        timespec wait{};
        const timespec* timeout = nullptr;
        if (!PendingSync) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(Glows.Due() - now).count();
            wait.tv_sec = static_cast<time_t>(left / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(left % 1'000'000'000);
            timeout = &wait;
        }
        ::ppoll(fds, 2, timeout, nullptr);
        if (fds[0].revents & (POLLERR | POLLHUP) && !(fds[0].revents & POLLIN))
            return 0; // the server is gone
    }
    return std::nullopt;
}

// Connects to the X server, or says in one line why it cannot. libxcb writes a
// server's refusal ("Invalid MIT-MAGIC-COOKIE-1 key") to standard error itself, so
// that is caught and said within the line.
xcb_connection_t* Connect(const char* display, int& screen)
{
    const char* name = display ? display : std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fputs("nivra: cannot connect to the X server: DISPLAY is not set; the screen saver needs X11\n", stderr);
        return nullptr;
    }
    std::fflush(stderr);
    std::FILE* said = std::tmpfile();
    const int saved = said ? ::dup(STDERR_FILENO) : -1;
    if (saved >= 0)
        ::dup2(::fileno(said), STDERR_FILENO);
    xcb_connection_t* x = xcb_connect(display, &screen);
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    std::string reason;
    if (said) {
        std::rewind(said);
        for (int c; (c = std::fgetc(said)) != EOF && reason.size() < 200;)
            reason += c == '\n' ? ' ' : char(c);
        std::fclose(said);
        reason.erase(reason.find_last_not_of(' ') + 1);
    }
    const int error = xcb_connection_has_error(x);
    if (!error)
        return x;
    xcb_disconnect(x);
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        std::fprintf(stderr, "nivra: cannot connect to the X server \"%s\": it has no such screen\n", name);
    else if (error == XCB_CONN_CLOSED_PARSE_ERR)
        std::fprintf(stderr, "nivra: cannot connect to the X server \"%s\": that is no display's name\n", name);
    else
        std::fprintf(
            stderr, "nivra: cannot connect to the X server \"%s\"%s%s%s; check DISPLAY (or --display) and XAUTHORITY\n",
            name, reason.empty() ? "" : " (", reason.c_str(), reason.empty() ? "" : ")");
    return nullptr;
}

} // namespace

std::optional<int> DrawHack(const HackTarget& target, const SaverOptions& options)
{
    int number = 0;
    xcb_connection_t* x = Connect(target.Display, number);
    if (!x)
        return 1;
    // The connection's own screen: xscreensaver starts a hack for each with DISPLAY=:N.screen.
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < number && screen.rem; ++i)
        xcb_screen_next(&screen);
    std::optional<int> status;
    {
        Hack hack(x, options);
        xcb_window_t window = target.Window;
        if (!window && target.Root)
            window = VirtualRoot(x, screen.data->root);
        status = hack.Attach(window, screen.data);
        if (!status)
            status = hack.Run();
    }
    xcb_disconnect(x);
    return status;
}
