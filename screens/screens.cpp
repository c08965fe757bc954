#include "screens/screens.h"

#include "screens/menu_screen.h"
#include "screens/password_screen.h"
#include "screens/play_screen.h"

namespace pokoran::screens {

void DrawFrame(const FrameTools& tools, const MachineState& state, const TickReport& report) {
    switch (report.Handler) {
        case GameStates::Play:
            DrawPlayScreen(tools, state, report.BoardPattern);
            break;
        case GameStates::Menu:
            DrawMenuScreen(tools, state, report.MenuShadowColour);
            break;
        case GameStates::Password:
            DrawPasswordScreen(tools, state, report.PasswordColour);
            break;
        default:
            break;
    }
}

}  // namespace pokoran::screens
