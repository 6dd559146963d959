// The mapped top-level windows of one process, seen from outside as a window manager sees them:
//   lumora-x-window close PID      asks each to close the way a window manager's close button does (a
//                                  WM_DELETE_WINDOW message, which the program may answer by asking first)
//   lumora-x-window geometry PID   prints "X Y WIDTH HEIGHT" of each on the screen, one line a window
//   lumora-x-window click PID X Y  presses and releases the left mouse button at X,Y of each (window
//                                  coordinates), as events sent to the window
// Exit 0 when the process has such a window, 1 when it has none, 2 on a usage or display error.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool belongsTo(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom, uint32_t pid) {
    auto reply = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return false;
    }
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == pid;
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window) {
    auto reply = own(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

void askToClose(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
                xcb_atom_t deleteWindow) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

void printGeometry(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root) {
    auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    auto origin = own(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (geometry && origin) {
        std::printf("%d %d %u %u\n", origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
}

void click(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root, int16_t x, int16_t y) {
    // Qt places a press on the screen by its root coordinates and tells a double click by them: events that
    // all say (0, 0) there make every second click of a series a double click, which a button does not take.
    auto onRoot = own(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, x, y), nullptr));
    for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t event{};
        event.response_type = type;
        event.detail = 1; // left button
        event.root = root;
        event.event = window;
        event.event_x = x;
        event.event_y = y;
        event.root_x = onRoot ? onRoot->dst_x : x;
        event.root_y = onRoot ? onRoot->dst_y : y;
        event.same_screen = 1;
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        const uint32_t mask =
            type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_send_event(connection, 0, window, mask, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
    }
}

int main(int argc, char** argv) {
    const std::string command = argc >= 3 ? argv[1] : "";
    const bool valid =
        (argc == 3 && (command == "close" || command == "geometry")) || (argc == 5 && command == "click");
    if (!valid) {
        std::fprintf(stderr, "usage: lumora-x-window close|geometry PID, or lumora-x-window click PID X Y\n");
        return 2;
    }
    const auto pid = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "lumora-x-window: cannot open the display\n");
        xcb_disconnect(connection);
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");

    int found = 0;
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t window = children[i];
            if (!belongsTo(connection, window, pidAtom, pid) || !isMapped(connection, window)) {
                continue;
            }
            if (command == "close") {
                askToClose(connection, window, protocols, deleteWindow);
            } else if (command == "geometry") {
                printGeometry(connection, window, screen->root);
            } else {
                click(connection, window, screen->root, static_cast<int16_t>(std::atoi(argv[3])),
                      static_cast<int16_t>(std::atoi(argv[4])));
            }
            ++found;
        }
    }
    xcb_flush(connection);
    xcb_disconnect(connection);
    if (found == 0) {
        std::fprintf(stderr, "lumora-x-window: process %s has no mapped window\n", argv[2]);
        return 1;
    }
    return 0;
}
