// Prints what X clients ask of the window manager through the root window: every client
// message sent there, as "TYPE WINDOW DATA...", with atoms by name. A test reads what the
// strip asked for even where the window manager ignores it.
//   wm_requests   (on $DISPLAY; "ready" once it listens; runs until it is killed)

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return "0";
  xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
  if (!reply) return std::to_string(atom);
  std::string name(xcb_get_atom_name_name(reply), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
  std::free(reply);
  return name;
}
}  // namespace

int main() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!c || xcb_connection_has_error(c)) {
    std::fprintf(stderr, "wm_requests: cannot open the display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
  const xcb_atom_t wmState = [&] {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_STATE"), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }();
  std::printf("ready\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
      char window[16];
      std::snprintf(window, sizeof window, "0x%x", m->window);
      std::string line = AtomName(c, m->type) + " " + window;
      if (m->type == wmState && m->format == 32) {
        // add (1) or remove (0), then the states.
        line += m->data.data32[0] == 1 ? " add" : m->data.data32[0] == 0 ? " remove" : " toggle";
        for (int i = 1; i < 3; ++i) {
          if (m->data.data32[i]) line += " " + AtomName(c, m->data.data32[i]);
        }
      } else if (m->format == 32) {
        for (uint32_t value : m->data.data32) line += " " + std::to_string(value);
      }
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
    std::free(event);
  }
  return 0;
}
