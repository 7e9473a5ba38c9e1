// The window's library; its parts arrive with the main window.
namespace tallowin::app {
void linkAnchor() {}
}  // namespace tallowin::app
