// The real input hardware: keyboard and mouse events are watched as SDL queues
// them (the window layer still takes every event from the same queue, so
// nothing is stolen from the window messages); pads are SDL game controllers,
// or plain joysticks when SDL does not know the controller.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dinput/internal.h"
#include "platform/win32/debug.h"
#include "platform/win32/window.h"

namespace platdi {

namespace {

// SDL calls this while an event is being queued, so input is fed before the window layer takes the
// same event. Start registers it with a null user pointer and the destructor must pass the same
// pair, because SDL finds the watch to remove by both.
int SDLCALL WatchEvent(void*, SDL_Event* e) {
    // Only the main thread's pump queues these; other threads queue only
    // wake-ups, which are ignored before any state is touched.
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat arrives as further key-down events. Dropping them leaves one down and one up
        // per press. SDL scan codes follow the USB usage numbering, so they go straight into the
        // table lookup.
        if (!e->key.repeat) FeedKey(Plat_DInputDikFromUsage(e->key.keysym.scancode), e->type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        // SDL also makes mouse motion out of touches and marks it with this id; such motion is not
        // fed.
        if (e->motion.which != SDL_TOUCH_MOUSEID) {
            FeedMouseAxis(0, e->motion.xrel);
            FeedMouseAxis(1, e->motion.yrel);
        }
        break;
    case SDL_MOUSEWHEEL: {
        // With flipped ("natural") scrolling SDL reports the opposite sign, so it is negated back.
        // A flipped y of -2 becomes 2 notches and feeds 240.
        const int notches = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
        FeedMouseAxis(2, notches * 120);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL counts left, middle, right, while the device order is left, right, middle, so the
        // number cannot be used by subtraction. Buttons outside the five cases keep -1 and are
        // dropped.
        int button = -1;
        switch (e->button.button) {
        case SDL_BUTTON_LEFT:
            button = 0;
            break;
        case SDL_BUTTON_RIGHT:
            button = 1;
            break;
        case SDL_BUTTON_MIDDLE:
            button = 2;
            break;
        case SDL_BUTTON_X1:
            button = 3;
            break;
        case SDL_BUTTON_X2:
            button = 4;
            break;
        default:
            break;
        }
        if (button >= 0) FeedMouseButton(button, e->type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    default:
        break;
    }
    // SDL ignores the result of an event watch; only an event filter can drop events through it.
    return 1;
}

// A trigger at 0 gives -32767, one at 16384 gives 1 and a full pull of 32767 gives 32767.
LONG TriggerToAxis(Sint16 v) {
    // Triggers rest at 0 and reach 32767; spread them over the whole axis.
    return std::clamp<LONG>(static_cast<LONG>(v) * 2 - 32767, -32768, 32767);
}

// Each eighth of a turn adds 4500. A centred hat, and a mask that is no real direction such as up
// with down, falls to the default and reads as centred.
DWORD HatToPov(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return 0xFFFFFFFF;
    }
}

// One pad held open in SDL, tied to its slot in the caller's pad list. The SDL handles live here,
// while the state that devices see lives in the PadHw of that slot.
struct Open {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;
    // When controller is set, this normally belongs to it and must not be closed separately.
    SDL_Joystick* joystick = nullptr;
    // An index rather than a pointer, since push_back on the pad list may move its elements. It is
    // checked against the list size before each use.
    size_t pad = 0;
    BYTE sdlGuid[16] = {};
};

class SdlSource final : public Source {
  public:
    // The watch goes first so no event reaches the Feed calls afterwards. Once SDL has shut the
    // controller subsystem down, the stored handles are dangling, so they are closed only while it
    // still runs.
    ~SdlSource() override {
        if (watching_) SDL_DelEventWatch(WatchEvent, nullptr);
        // After SDL_Quit the pads are gone already.
        if (padsUp_ && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
            for (Open& o : open_)
                Close(o);
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }

    // May be called repeatedly: the watch is added once and the pad subsystem is tried once, so a
    // failed start is logged a single time and not retried.
    bool Start() override {
        if (!watching_) {
            SDL_AddEventWatch(WatchEvent, nullptr);
            watching_ = true;
        }
        if (!padsTried_) {
            padsTried_ = true;
            // Without this hint SDL holds back pad input while none of the program's windows has
            // the focus.
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
                padsUp_ = true;
            } else {
                char line[512];
                std::snprintf(line, sizeof line, "SDL_InitSubSystem(game controller): %s\r\n",
                              SDL_GetError());
                OutputDebugStringA(line);
            }
        }
        // Keyboard and mouse work without pads.
        return true;
    }

    // The null test matters because GetForegroundWindow can itself return null, and two nulls
    // would compare equal.
    bool IsForeground(HWND window) override { return window && GetForegroundWindow() == window; }

    // Departed pads are handled before new ones are opened. That way their slots are already
    // marked free when OpenPad looks for one to reuse, and they no longer count towards the
    // ordinal of a new pad.
    void RefreshPads(std::vector<PadHw>& pads) override {
        if (!padsUp_) return;
        // Polls the hardware directly, plain joysticks included, so the values read below do not
        // depend on the event pump having run.
        SDL_GameControllerUpdate();
        // Pads that went away.
        for (auto it = open_.begin(); it != open_.end();) {
            if (!SDL_JoystickGetAttached(it->joystick)) {
                // The slot stays in the list, so the indices held for other pads remain valid and
                // the pad can return to it.
                if (it->pad < pads.size()) pads[it->pad].attached = false;
                Close(*it);
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
        // Pads that came; the joystick id is the device index.
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            // Device indices shift when a pad leaves, but the instance id lasts for the whole
            // connection, so pads are matched by id. If the pad at index 0 is unplugged, the one
            // at index 1 moves to 0, and only its joystickId is updated.
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
            auto found = std::find_if(open_.begin(), open_.end(), [id](const Open& o) { return o.id == id; });
            if (found != open_.end()) {
                if (found->pad < pads.size()) pads[found->pad].joystickId = static_cast<DWORD>(index);
                continue;
            }
            OpenPad(index, id, pads);
        }
        // Runs after the opening loop, so a pad found in this call has its real position at once.
        for (Open& o : open_)
            if (o.pad < pads.size()) Read(o, pads[o.pad]);
    }

  private:
    void OpenPad(int index, SDL_JoystickID id, std::vector<PadHw>& pads) {
        Open o;
        o.id = id;
        // The controller interface is preferred for its fixed layout. If it fails to open, the
        // device is still tried as a plain joystick below.
        if (SDL_IsGameController(index)) {
            o.controller = SDL_GameControllerOpen(index);
            if (o.controller) o.joystick = SDL_GameControllerGetJoystick(o.controller);
        }
        if (!o.joystick) o.joystick = SDL_JoystickOpen(index);
        // Nothing has been stored yet, so the next refresh tries this device again.
        if (!o.joystick) return;
        const SDL_JoystickGUID sdlGuid = SDL_JoystickGetGUID(o.joystick);
        static_assert(sizeof sdlGuid.data == 16);
        std::memcpy(o.sdlGuid, sdlGuid.data, 16);

        // Among attached pads of the same model, the first keeps ordinal 0.
        int ordinal = 0;
        // With one pad of this model already open the new one gets ordinal 1, which keeps the two
        // instance GUIDs apart.
        for (const Open& other : open_)
            if (std::memcmp(other.sdlGuid, o.sdlGuid, 16) == 0) ++ordinal;
        const GUID instance = Plat_DInputPadInstanceGuid(o.sdlGuid, ordinal);

        PadHw hw;
        hw.instance = instance;
        const Uint16 vendor = SDL_JoystickGetVendor(o.joystick);
        const Uint16 product = SDL_JoystickGetProduct(o.joystick);
        // DirectInput's layout for HID products: vendor in the low word, product in the high word
        // and a "PIDVID" tail. Vendor 0x1234 with product 0xABCD gives 0xABCD1234.
        hw.product = {static_cast<DWORD>(vendor) | static_cast<DWORD>(product) << 16,
                      0,
                      0,
                      {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
        const char* name = o.controller ? SDL_GameControllerName(o.controller) : SDL_JoystickName(o.joystick);
        hw.productName = name ? name : "Joystick";
        hw.instanceName = hw.productName;
        hw.hasId = true;
        hw.joystickId = static_cast<DWORD>(index);
        hw.firmwareRevision = SDL_JoystickGetFirmwareVersion(o.joystick);
        hw.hardwareRevision = SDL_JoystickGetProductVersion(o.joystick);
        if (o.controller) {
            hw.devType = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8) | DIDEVTYPE_HID;
            // These counts describe what Read fills in for a controller: axes 0 to 4, the ten
            // entries of kButtons and one hat. Change both together.
            hw.axes = 5;
            hw.buttons = 10;
            hw.povs = 1;
        } else {
            hw.devType = DI8DEVTYPE_JOYSTICK | (DI8DEVTYPEJOYSTICK_STANDARD << 8) | DIDEVTYPE_HID;
            // SDL answers a negative count on error, which becomes 0. The upper limits also bound
            // the loops in Read, which run up to these counts.
            hw.axes = static_cast<DWORD>(std::clamp(SDL_JoystickNumAxes(o.joystick), 0, PAD_AXES));
            hw.buttons = static_cast<DWORD>(std::clamp(SDL_JoystickNumButtons(o.joystick), 0, 128));
            hw.povs = static_cast<DWORD>(std::clamp(SDL_JoystickNumHats(o.joystick), 0, 4));
        }

        // A pad plugged in again takes back its place, so its devices work again.
        auto same = std::find_if(pads.begin(), pads.end(), [&](const PadHw& p) {
            return !p.attached && IsEqualGUID(p.instance, instance);
        });
        if (same != pads.end()) {
            *same = hw;
            o.pad = static_cast<size_t>(same - pads.begin());
        } else {
            // Appending leaves the indices of existing slots unchanged.
            pads.push_back(hw);
            o.pad = pads.size() - 1;
        }
        open_.push_back(o);
    }

    // Copies the current SDL state into the slot. A controller is mapped to a fixed layout, while
    // a plain joystick keeps its own numbering.
    static void Read(const Open& o, PadHw& hw) {
        if (o.controller) {
            SDL_GameController* c = o.controller;
            // Left stick X/Y, both triggers on Z (left pushes it down), right stick on Rx/Ry.
            const LONG lt = TriggerToAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
            const LONG rt = TriggerToAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
            hw.axis[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
            hw.axis[1] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
            // Both triggers at rest cancel to 0. Left fully pulled gives (-32767 - 32767) / 2 =
            // -32767, right fully pulled gives 32767, and both together give 0 again.
            hw.axis[2] = std::clamp<LONG>((rt - lt) / 2, -32768, 32767);
            hw.axis[3] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
            hw.axis[4] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
            // The position in this table is the button number the program sees, so reordering it
            // changes the controls.
            static constexpr SDL_GameControllerButton kButtons[10] = {SDL_CONTROLLER_BUTTON_A,
                                                                      SDL_CONTROLLER_BUTTON_B,
                                                                      SDL_CONTROLLER_BUTTON_X,
                                                                      SDL_CONTROLLER_BUTTON_Y,
                                                                      SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                                      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                                      SDL_CONTROLLER_BUTTON_BACK,
                                                                      SDL_CONTROLLER_BUTTON_START,
                                                                      SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                                      SDL_CONTROLLER_BUTTON_RIGHTSTICK};
            for (int b = 0; b < 10; ++b)
                hw.button[b] = SDL_GameControllerGetButton(c, kButtons[b]) ? 0x80 : 0;
            const bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
            const bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
            const bool left = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
            const bool right = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            // Opposite directions cancel, so HatToPov gets only real hat positions: up, down and
            // right pressed together read as right, 9000.
            Uint8 hat = SDL_HAT_CENTERED;
            if (up && !down) hat |= SDL_HAT_UP;
            if (down && !up) hat |= SDL_HAT_DOWN;
            if (left && !right) hat |= SDL_HAT_LEFT;
            if (right && !left) hat |= SDL_HAT_RIGHT;
            hw.pov[0] = HatToPov(hat);
            return;
        }
        SDL_Joystick* j = o.joystick;
        for (DWORD i = 0; i < hw.axes; ++i)
            hw.axis[i] = SDL_JoystickGetAxis(j, static_cast<int>(i));
        for (DWORD b = 0; b < hw.buttons; ++b)
            hw.button[b] = SDL_JoystickGetButton(j, static_cast<int>(b)) ? 0x80 : 0;
        for (DWORD h = 0; h < hw.povs; ++h)
            hw.pov[h] = HatToPov(SDL_JoystickGetHat(j, static_cast<int>(h)));
    }

    // Closing a controller also closes the joystick it opened, hence the either-or. Clearing both
    // pointers makes a second call harmless.
    static void Close(Open& o) {
        if (o.controller)
            SDL_GameControllerClose(o.controller);
        else if (o.joystick)
            SDL_JoystickClose(o.joystick);
        o.controller = nullptr;
        o.joystick = nullptr;
    }

    std::vector<Open> open_;
    bool watching_ = false;
    // Set even when the start fails, unlike padsUp_, which tells whether there is a subsystem to
    // read and to quit.
    bool padsTried_ = false;
    bool padsUp_ = false;
};

} // namespace

// Building the source does not touch SDL yet; the watch and the pads wait for Start.
std::unique_ptr<Source> CreateSdlSource() {
    return std::make_unique<SdlSource>();
}

} // namespace platdi
