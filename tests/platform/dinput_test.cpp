/*
 * Checks the DirectInput 8 interface against a scripted backend, so that no real keyboard, mouse
 * or pad is needed. The fixture switches to the script, creates the interface and opens devices; a
 * test then feeds key, mouse or pad events through the script calls and reads them back as
 * immediate state or buffered records. The script is global state, so it is reset before and after
 * each fixture test. Devices must be given a data format and cooperative level, and any buffer
 * size, before they are acquired; reads work only while they are.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dinput/script.h"

namespace {

constexpr DWORD kAll = 0xFFFFFFFF; // every queued record
// A made-up handle with no window behind it. It has to be non-null, because a null window is
// refused with E_HANDLE.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));

// Only Data1 varies, so the number given here can be read back from an enumerated device, as the
// EnumDevices test does.
GUID MakeGuid(DWORD n) {
    return {n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
}

// Instance and product GUIDs must not coincide, so the product's number is moved up by 0xF000: pad
// 1 has 1 and 0xF001. The device type keeps the main type in the low byte and the subtype in the
// byte above it.
Plat_DInputPadDesc PadDesc(DWORD n, int joystickId, DWORD axes = 4, DWORD buttons = 12, DWORD povs = 1) {
    Plat_DInputPadDesc d{};
    d.instance = MakeGuid(n);
    d.product = MakeGuid(0xF000 + n);
    d.instanceName = "Pad";
    d.productName = "Test Pad";
    d.devType = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    d.joystickId = joystickId;
    d.axes = axes;
    d.buttons = buttons;
    d.povs = povs;
    return d;
}

// The header stores the object before the way of addressing it, the reverse of the parameter order
// here. With DIPH_DEVICE the object must be 0; with DIPH_BYOFFSET it is an offset in the data
// format, and with DIPH_BYID an object id.
DIPROPDWORD Dword(DWORD how, DWORD obj, DWORD value = 0) {
    DIPROPDWORD p{};
    p.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), obj, how};
    p.dwData = value;
    return p;
}

// Same header as Dword, but dwSize must be that of the range structure. For a GetProperty call the
// limits passed in are just placeholders to be overwritten.
DIPROPRANGE Range(DWORD how, DWORD obj, LONG min, LONG max) {
    DIPROPRANGE p{};
    p.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), obj, how};
    p.lMin = min;
    p.lMax = max;
    return p;
}

class DInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the interface is created, so that it starts on the script with no pads or
        // planned failures left from another test.
        Plat_DInputUseScripted();
        void* object = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr),
                  DI_OK);
        di = static_cast<IDirectInput8A*>(object);
    }
    void TearDown() override {
        for (IDirectInputDevice8A* d : devices)
            d->Release();
        di->Release();
        Plat_DInputUseScripted();
    }

    // Takes a device through its whole set-up in the order the interface demands: once acquired,
    // it refuses a new format or buffer size with DIERR_ACQUIRED. A buffer of 0 leaves it
    // unbuffered, and GetDeviceData then fails. The device belongs to the fixture, so tests must
    // not release it.
    IDirectInputDevice8A* Open(REFGUID guid, const DIDATAFORMAT& format, DWORD flags, DWORD buffer = 0) {
        IDirectInputDevice8A* d = nullptr;
        EXPECT_EQ(di->CreateDevice(guid, &d, nullptr), DI_OK);
        if (!d) return nullptr;
        // Recorded straight after creation, so TearDown releases it even if a later step fails.
        devices.push_back(d);
        EXPECT_EQ(d->SetDataFormat(&format), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(kWindow, flags), DI_OK);
        if (buffer) {
            DIPROPDWORD p = Dword(DIPH_DEVICE, 0, buffer);
            EXPECT_EQ(d->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
        }
        EXPECT_EQ(d->Acquire(), DI_OK);
        return d;
    }

    IDirectInput8A* di = nullptr;
    std::vector<IDirectInputDevice8A*> devices;
};

// Usages without a key give 0: none at all, a negative one, one far past the table, and 232, the
// first after the last modifier at 231.
TEST(DInputKeys, UsagesMapToDeviceCodes) {
    struct Case {
        int usage; // USB usage = SDL scan code
        BYTE dik;
    } cases[] = {
        {4, DIK_A},        {29, DIK_Z},         {30, DIK_1},
        {39, DIK_0},       {40, DIK_RETURN},    {41, DIK_ESCAPE},
        {44, DIK_SPACE},   {58, DIK_F1},        {69, DIK_F12},
        {70, DIK_SYSRQ},   {72, DIK_PAUSE},     {79, DIK_RIGHT},
        {80, DIK_LEFT},    {81, DIK_DOWN},      {82, DIK_UP},
        {83, DIK_NUMLOCK}, {84, DIK_DIVIDE},    {88, DIK_NUMPADENTER},
        {98, DIK_NUMPAD0}, {100, DIK_OEM_102},  {135, DIK_ABNT_C1},
        {137, DIK_YEN},    {224, DIK_LCONTROL}, {228, DIK_RCONTROL},
        {230, DIK_RMENU},  {231, DIK_RWIN},     {0, 0},
        {-1, 0},           {1000, 0},           {232, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plat_DInputDikFromUsage(c.usage), c.dik) << "usage " << c.usage;
}

TEST(DInputKeys, ExtendedKeysCarryTheHighBit) {
    // Keys behind the E0 prefix report 0x80 + their base code.
    EXPECT_EQ(DIK_NUMPADENTER, DIK_RETURN | 0x80);
    EXPECT_EQ(DIK_RCONTROL, DIK_LCONTROL | 0x80);
    EXPECT_EQ(DIK_UP, DIK_NUMPAD8 | 0x80);
    EXPECT_EQ(DIK_DELETE, DIK_DECIMAL | 0x80);
}

TEST(DInputGuid, PadInstanceGuidIsStablePerPad) {
    const BYTE a[16] = {3, 0, 0, 0, 0x5E, 0x04, 0, 0, 0x8E, 0x02, 0, 0, 0x14, 0x01, 0, 0};
    BYTE b[16];
    std::memcpy(b, a, 16);
    // One differing byte is enough to make another pad. The second argument separates two pads
    // whose 16 bytes are identical, and the same pair must give the same GUID again so that a pad
    // can be recognised.
    b[10] = 1;
    const GUID first = Plat_DInputPadInstanceGuid(a, 0);
    const GUID again = Plat_DInputPadInstanceGuid(a, 0);
    EXPECT_EQ(std::memcmp(&first, &again, sizeof(GUID)), 0);
    const GUID second = Plat_DInputPadInstanceGuid(a, 1);
    const GUID other = Plat_DInputPadInstanceGuid(b, 0);
    EXPECT_NE(std::memcmp(&first, &second, sizeof(GUID)), 0);
    EXPECT_NE(std::memcmp(&first, &other, sizeof(GUID)), 0);
}

TEST(DInputCreate, VersionAndInterfaceAreChecked) {
    Plat_DInputUseScripted();
    // Starts non-null so that the check for nullptr proves a failed call clears the output and
    // does not merely leave it alone.
    void* out = reinterpret_cast<void*>(1);
    // The interface is version 0x0800: an older number is refused as old, a newer one as beta.
    // With the right version, a GUID that names no interface of this object is still refused.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8A, &out, nullptr),
              DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &out, nullptr),
              DIERR_NOINTERFACE);
    // The arguments of the next call are valid, so its error can come only from this plan, which
    // covers one call.
    Plat_DInputScriptFail(Plat_DInputCall::DirectInput8Create, 0, E_OUTOFMEMORY, 1);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr),
              E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
}

// State is an array of 256 bytes indexed by key code, with 0x80 for down and 0 for up. The left
// and right control keys have separate codes, so holding one must not show on the other.
TEST_F(DInputTest, KeyboardStateByDeviceCode) {
    IDirectInputDevice8A* kb = Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    Plat_DInputScriptKey(DIK_SPACE, true);
    Plat_DInputScriptKey(DIK_RCONTROL, true);
    BYTE keys[256];
    // DI_NOEFFECT is a success code: a keyboard needs no polling, and the state can be read right
    // away.
    EXPECT_EQ(kb->Poll(), DI_NOEFFECT);
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_SPACE], 0x80);
    EXPECT_EQ(keys[DIK_RCONTROL], 0x80);
    EXPECT_EQ(keys[DIK_LCONTROL], 0);
    Plat_DInputScriptKey(DIK_SPACE, false);
    ASSERT_EQ(kb->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_SPACE], 0);
    // The size has to match the data format; a shorter buffer is refused, not partly filled.
    EXPECT_EQ(kb->GetDeviceState(16, keys), DIERR_INVALIDPARAM);
}

// A key pressed and let go between two reads of the state (within one slow
// frame) reads down at the next read with the keys held as it went down,
// and up at the read after; each device keeps its own. Taps while the
// device is not acquired are not replayed, and acquiring forgets them.
TEST_F(DInputTest, ATapBetweenTwoReadsReadsDownOnce) {
    IDirectInputDevice8A* kb = Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8A* other =
        Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    BYTE keys[256];
    const auto read = [&](IDirectInputDevice8A* d) {
        // Filled with a value that is neither up nor down, so a byte the read fails to write
        // cannot pass for a result of an earlier read.
        std::memset(keys, 0xCC, sizeof keys);
        EXPECT_EQ(d->GetDeviceState(sizeof keys, keys), DI_OK);
    };
    const auto tap = [](int dik) {
        Plat_DInputScriptKey(dik, true);
        Plat_DInputScriptKey(dik, false);
    };

    tap(DIK_DOWN);
    read(kb);
    EXPECT_EQ(keys[DIK_DOWN], 0x80);
    EXPECT_EQ(keys[DIK_UP], 0);
    read(kb);
    EXPECT_EQ(keys[DIK_DOWN], 0);
    read(other); // the first device's reads took nothing from it
    EXPECT_EQ(keys[DIK_DOWN], 0x80);
    read(other);
    EXPECT_EQ(keys[DIK_DOWN], 0);

    // Shift held from before the tap and let go with it: both read down
    // once. A key let go before the tap went down reads up; one pressed
    // after its release and still held reads down as it is.
    Plat_DInputScriptKey(DIK_LSHIFT, true);
    Plat_DInputScriptKey(DIK_LCONTROL, true);
    // Both devices see the two modifiers down before the interesting part, so nothing from this
    // press is pending when the tap comes.
    read(kb);
    read(other);
    Plat_DInputScriptKey(DIK_LCONTROL, false);
    tap(DIK_I);
    Plat_DInputScriptKey(DIK_LSHIFT, false);
    Plat_DInputScriptKey(DIK_SPACE, true);
    read(kb);
    EXPECT_EQ(keys[DIK_I], 0x80);
    EXPECT_EQ(keys[DIK_LSHIFT], 0x80);
    EXPECT_EQ(keys[DIK_LCONTROL], 0);
    EXPECT_EQ(keys[DIK_SPACE], 0x80);
    read(kb);
    EXPECT_EQ(keys[DIK_I], 0);
    EXPECT_EQ(keys[DIK_LSHIFT], 0);
    EXPECT_EQ(keys[DIK_SPACE], 0x80);
    // This press has already been read as down, so the release is no tap and shows at the very
    // next read.
    Plat_DInputScriptKey(DIK_SPACE, false);
    read(kb);
    EXPECT_EQ(keys[DIK_SPACE], 0);

    // Taps while the focus is away, or the device unacquired, are not
    // replayed; acquiring again forgets a tap noted before.
    Plat_DInputScriptForeground(false);
    tap(DIK_A);
    Plat_DInputScriptForeground(true);
    // Losing the focus took the device away, so this is a real acquire and gives DI_OK;
    // DI_NOEFFECT would mean it had still been acquired.
    ASSERT_EQ(kb->Acquire(), DI_OK);
    read(kb);
    EXPECT_EQ(keys[DIK_A], 0);
    ASSERT_EQ(kb->Unacquire(), DI_OK);
    tap(DIK_B);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    read(kb);
    EXPECT_EQ(keys[DIK_B], 0);
    // Unlike the two taps before it, this one happens while the device is acquired and is noted;
    // it is the new acquire that drops it.
    tap(DIK_C);
    ASSERT_EQ(kb->Unacquire(), DI_OK);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    read(kb);
    EXPECT_EQ(keys[DIK_C], 0);
}

// Works on a bare device, since Open would do the very steps whose omission and misuse are tested
// here. The sequence matters: each refused call leaves the device unready for Acquire until the
// valid one follows.
TEST_F(DInputTest, SetUpRulesAreEnforced) {
    IDirectInputDevice8A* d = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &d, nullptr), DI_OK);
    devices.push_back(d);
    EXPECT_EQ(d->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    // A format must suit the device, and a keyboard has no axes to fill the mouse structure.
    EXPECT_EQ(d->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);
    EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    // Exclusive and non-exclusive contradict each other, so exactly one of them has to be given.
    EXPECT_EQ(d->SetCooperativeLevel(kWindow, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), E_HANDLE);
    EXPECT_EQ(d->SetCooperativeLevel(kWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(d->Acquire(), DI_OK);
    // Acquiring twice is not an error, and acquires are not counted: one Unacquire below is enough
    // to undo both.
    EXPECT_EQ(d->Acquire(), DI_NOEFFECT);
    DIPROPDWORD size = Dword(DIPH_DEVICE, 0, 8);
    EXPECT_EQ(d->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DIERR_ACQUIRED);
    EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    EXPECT_EQ(d->Unacquire(), DI_OK);
    EXPECT_EQ(d->Unacquire(), DI_NOEFFECT);
    BYTE keys[256];
    EXPECT_EQ(d->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);

    // Non-null at first, to show that the failed creation sets it to null.
    IDirectInputDevice8A* none = reinterpret_cast<IDirectInputDevice8A*>(1);
    EXPECT_EQ(di->CreateDevice(MakeGuid(99), &none, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(di->GetDeviceStatus(MakeGuid(99)), DIERR_DEVICENOTREG);
}

// Loss comes in two stages. The first call after the focus has gone reports DIERR_INPUTLOST, then
// Acquire is refused until the focus is back. Its return alone does not restore the device; the
// caller has to acquire it again.
TEST_F(DInputTest, ForegroundDeviceIsLostWithTheFocus) {
    IDirectInputDevice8A* kb = Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8A* bg = Open(GUID_SysMouse, c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    Plat_DInputScriptForeground(false);
    EXPECT_EQ(kb->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(bg->Poll(), DI_NOEFFECT); // background devices keep reading
    Plat_DInputScriptForeground(true);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    EXPECT_EQ(kb->Poll(), DI_NOEFFECT);
}

// Moves add up until they are read: 5 + 2 gives 7 and -3 + 1 gives -2. A read takes the motion
// away but not the buttons, so the second read has lX at 0 with button 1 still down.
TEST_F(DInputTest, MouseMotionIsRelativeAndWheelHasNotchGranularity) {
    IDirectInputDevice8A* m = Open(GUID_SysMouse, c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    Plat_DInputScriptMouseMove(5, -3);
    Plat_DInputScriptMouseMove(2, 1);
    Plat_DInputScriptMouseWheel(-120);
    Plat_DInputScriptMouseButton(1, true);
    DIMOUSESTATE2 s{};
    ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 7);
    EXPECT_EQ(s.lY, -2);
    EXPECT_EQ(s.lZ, -120);
    EXPECT_EQ(s.rgbButtons[0], 0);
    EXPECT_EQ(s.rgbButtons[1], 0x80);
    ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 0); // motion since the previous read
    EXPECT_EQ(s.rgbButtons[1], 0x80);

    DIDEVCAPS caps{};
    // The caller must fill in the structure's size before the call.
    caps.dwSize = sizeof caps;
    ASSERT_EQ(m->GetCapabilities(&caps), DI_OK);
    // The wheel counts as the third axis, after X and Y.
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwDevType & 0xFF, DI8DEVTYPE_MOUSE);
    DIPROPDWORD g = Dword(DIPH_BYOFFSET, DIMOFS_Z);
    ASSERT_EQ(m->GetProperty(DIPROP_GRANULARITY, &g.diph), DI_OK);
    // One notch of the wheel is 120 units, so the -120 above is a single notch.
    EXPECT_EQ(g.dwData, 120u);
}

TEST_F(DInputTest, PadAxesFollowTheRangeDeadZoneAndSaturation) {
    const int n = Plat_DInputScriptAddPad(PadDesc(1, 0));
    IDirectInputDevice8A* pad = Open(MakeGuid(1), c_dfDIJoystick2, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    // Addresses the first axis by its object id. The zeros passed in must be replaced by the
    // actual range.
    DIPROPRANGE r = Range(DIPH_BYID, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0), 0, 0);
    ASSERT_EQ(pad->GetProperty(DIPROP_RANGE, &r.diph), DI_OK);
    EXPECT_EQ(r.lMin, 0); // the platform's default range
    EXPECT_EQ(r.lMax, 65535);

    DIPROPRANGE all = Range(DIPH_DEVICE, 0, -1000, 1000);
    ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &all.diph), DI_OK);
    // An empty range, with equal ends, leaves nothing to scale to and is refused.
    DIPROPRANGE bad = Range(DIPH_DEVICE, 0, 10, 10);
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &bad.diph), DIERR_INVALIDPARAM);
    // The pad was described with four axes, and RZ is not one of them, so there is no object at
    // that offset to set.
    DIPROPRANGE missing = Range(DIPH_BYOFFSET, DIJOFS_RZ, 0, 10);
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &missing.diph), DIERR_OBJECTNOTFOUND);

    struct Case {
        LONG raw;
        LONG scaled;
    } cases[] = {{0, 0}, {32767, 1000}, {-32768, -1000}, {16384, 500}, {-16384, -500}, {24576, 750}};
    // Raw values run from -32768 to 32767 and both ends must reach the full range. In between they
    // scale in proportion: 24576 / 32767 is about 0.75, which times 1000 gives 750.
    for (const Case& c : cases) {
        Plat_DInputScriptPadAxis(n, 0, c.raw);
        DIJOYSTATE2 s{};
        ASSERT_EQ(pad->Poll(), DI_OK);
        ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
        EXPECT_EQ(s.lX, c.scaled) << "raw " << c.raw;
    }

    // 20 % dead zone and 80 % saturation on Y only.
    DIPROPDWORD dz = Dword(DIPH_BYOFFSET, DIJOFS_Y, 2000);
    // Both properties count in ten-thousandths of the way from the centre to the end, so 8000 is
    // 80 %.
    DIPROPDWORD sat = Dword(DIPH_BYOFFSET, DIJOFS_Y, 8000);
    ASSERT_EQ(pad->SetProperty(DIPROP_DEADZONE, &dz.diph), DI_OK);
    ASSERT_EQ(pad->SetProperty(DIPROP_SATURATION, &sat.diph), DI_OK);
    struct DzCase {
        LONG raw;
        LONG scaled;
    } dzCases[] = {{6000, 0}, {-6000, 0}, {27000, 1000}, {16384, 500}};
    // The dead zone ends at about 6553 (20 % of 32767) and saturation starts at about 26214 (80
    // %). So 6000 reads 0 and 27000 reads 1000. Between them the value is stretched anew: (16384 -
    // 6553) / (26214 - 6553) is 0.5, which gives 500 and no jump at the edge of the dead zone.
    for (const DzCase& c : dzCases) {
        Plat_DInputScriptPadAxis(n, 1, c.raw);
        DIJOYSTATE2 s{};
        ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
        EXPECT_EQ(s.lY, c.scaled) << "raw " << c.raw;
    }
}

TEST_F(DInputTest, PadButtonsPovsAndSmallerFormat) {
    // Forty buttons are more than the smaller format's 32, so button 35 has a place only in the
    // larger one. The two devices share one pad, which non-exclusive access allows.
    const int n = Plat_DInputScriptAddPad(PadDesc(2, 0, 2, 40, 1));
    IDirectInputDevice8A* pad2 = Open(MakeGuid(2), c_dfDIJoystick2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    IDirectInputDevice8A* pad1 = Open(MakeGuid(2), c_dfDIJoystick, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    Plat_DInputScriptPadButton(n, 3, true);
    Plat_DInputScriptPadButton(n, 35, true);
    // Hats report hundredths of a degree clockwise from up, so 9000 is to the right.
    Plat_DInputScriptPadPov(n, 0, 9000);
    DIJOYSTATE2 s2{};
    ASSERT_EQ(pad2->GetDeviceState(sizeof s2, &s2), DI_OK);
    EXPECT_EQ(s2.rgbButtons[3], 0x80);
    EXPECT_EQ(s2.rgbButtons[35], 0x80);
    EXPECT_EQ(s2.rgdwPOV[0], 9000u);
    EXPECT_EQ(s2.rgdwPOV[1], 0xFFFFFFFFu); // absent hats read centred
    DIJOYSTATE s1{};
    // Each device keeps the size of the format it was given; the larger structure is refused even
    // though it would have room.
    EXPECT_EQ(pad1->GetDeviceState(sizeof s2, &s2), DIERR_INVALIDPARAM);
    ASSERT_EQ(pad1->GetDeviceState(sizeof s1, &s1), DI_OK);
    EXPECT_EQ(s1.rgbButtons[3], 0x80);
}

TEST_F(DInputTest, PadObjectsAndIdentity) {
    Plat_DInputScriptAddPad(PadDesc(3, 2, 3, 4, 1));
    IDirectInputDevice8A* pad = Open(MakeGuid(3), c_dfDIJoystick2, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    std::vector<DWORD> types;
    // The callback is a plain function pointer and cannot capture, so the vector travels through
    // the reference pointer. DIENUM_CONTINUE asks for the next object.
    auto collect = [](const DIDEVICEOBJECTINSTANCEA* o, LPVOID ref) -> BOOL {
        static_cast<std::vector<DWORD>*>(ref)->push_back(o->dwType);
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(pad->EnumObjects(collect, &types, DIDFT_AXIS), DI_OK);
    ASSERT_EQ(types.size(), 3u);
    for (DWORD i = 0; i < 3; ++i) {
        // Instances are numbered from 0 within their type, in the order listed; DIDFT_MAKEINSTANCE
        // builds on the same numbers to address an axis.
        EXPECT_EQ(DIDFT_GETINSTANCE(types[i]), i);
        EXPECT_TRUE(DIDFT_GETTYPE(types[i]) & DIDFT_AXIS);
    }
    types.clear();
    ASSERT_EQ(pad->EnumObjects(collect, &types, DIDFT_ALL), DI_OK);
    EXPECT_EQ(types.size(), 3u + 4u + 1u);

    DIPROPDWORD id = Dword(DIPH_DEVICE, 0);
    ASSERT_EQ(pad->GetProperty(DIPROP_JOYSTICKID, &id.diph), DI_OK);
    // The id comes from the pad's description, not from its place in the list: it is 2 although
    // this is the only pad.
    EXPECT_EQ(id.dwData, 2u);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof info;
    ASSERT_EQ(pad->GetDeviceInfo(&info), DI_OK);
    const GUID expected = MakeGuid(3);
    EXPECT_EQ(std::memcmp(&info.guidInstance, &expected, sizeof(GUID)), 0);
    EXPECT_STREQ(info.tszProductName, "Test Pad");
    // A size that does not match the structure is refused, even with the same valid buffer behind
    // it.
    info.dwSize = 324;
    EXPECT_EQ(pad->GetDeviceInfo(&info), DIERR_INVALIDPARAM);
}

TEST_F(DInputTest, EnumDevicesListsAttachedPadsOnly) {
    Plat_DInputScriptAddPad(PadDesc(4, 0));
    const int gone = Plat_DInputScriptAddPad(PadDesc(5, 1));
    // Unplugging does not forget the pad: it drops out of the attached list but stays in the full
    // one. Its status is therefore DI_NOTATTACHED, while a GUID that was never added gives
    // DIERR_DEVICENOTREG.
    Plat_DInputScriptPlugPad(gone, false);
    std::vector<DWORD> seen;
    auto collect = [](const DIDEVICEINSTANCEA* d, LPVOID ref) -> BOOL {
        static_cast<std::vector<DWORD>*>(ref)->push_back(d->guidInstance.Data1);
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(di->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    EXPECT_EQ(seen, std::vector<DWORD>{4});
    seen.clear();
    ASSERT_EQ(di->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ALLDEVICES), DI_OK);
    EXPECT_EQ(seen, (std::vector<DWORD>{4, 5}));
    EXPECT_EQ(di->GetDeviceStatus(MakeGuid(5)), DI_NOTATTACHED);
    EXPECT_EQ(di->GetDeviceStatus(MakeGuid(4)), DI_OK);
}

// As with the focus, the first call reports the loss, but the refused Acquire now names a
// different cause. After plugging in again the same device object can be acquired, so the caller
// need not create a new one.
TEST_F(DInputTest, UnpluggedPadIsLostThenUnplugged) {
    const int n = Plat_DInputScriptAddPad(PadDesc(6, 0));
    IDirectInputDevice8A* pad = Open(MakeGuid(6), c_dfDIJoystick2, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    Plat_DInputScriptPlugPad(n, false);
    EXPECT_EQ(pad->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(pad->Acquire(), DIERR_UNPLUGGED);
    Plat_DInputScriptPlugPad(n, true);
    EXPECT_EQ(pad->Acquire(), DI_OK);
}

TEST_F(DInputTest, BufferedKeyboardRecords) {
    IDirectInputDevice8A* kb =
        Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 3);
    Plat_DInputScriptKey(DIK_A, true);
    Plat_DInputScriptKey(DIK_A, false);
    Plat_DInputScriptKey(DIK_B, true);

    // With a null array the call just counts: it goes in as the most to look at and comes out as
    // the number queued. Without the peek flag it would also remove them.
    DWORD count = kAll;
    ASSERT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, DIGDD_PEEK), DI_OK);
    EXPECT_EQ(count, 3u);
    DIDEVICEOBJECTDATA rec[4]{};
    // Going in, count is the room in the array; coming out, it is the number of records written.
    // It must be set again before each call.
    count = 2;
    ASSERT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), rec, &count, DIGDD_PEEK), DI_OK);
    EXPECT_EQ(count, 2u);
    count = 4;
    ASSERT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), rec, &count, 0), DI_OK);
    ASSERT_EQ(count, 3u); // the peek left them queued
    const DWORD ofs[3] = {DIK_A, DIK_A, DIK_B};
    const DWORD data[3] = {0x80, 0, 0x80};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec[i].dwOfs, ofs[i]);
        EXPECT_EQ(rec[i].dwData, data[i]);
        if (i) {
            // Compared through the signed difference, so the order still holds when the unsigned
            // sequence number wraps around to 0.
            EXPECT_GT(static_cast<int32_t>(rec[i].dwSequence - rec[i - 1].dwSequence), 0);
        }
    }
    count = 4;
    ASSERT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), rec, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);

    // A fourth record does not fit: the next read reports the overflow once.
    for (int i = 0; i < 4; ++i)
        Plat_DInputScriptKey(DIK_C, i % 2 == 0);
    count = 4;
    // DI_BUFFEROVERFLOW is a success code: the three records that fit are still delivered along
    // with it, and reading them clears the condition.
    EXPECT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), rec, &count, 0), DI_BUFFEROVERFLOW);
    EXPECT_EQ(count, 3u);
    count = 4;
    EXPECT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), rec, &count, 0), DI_OK);
    EXPECT_EQ(kb->GetDeviceData(24, rec, &count, 0), DIERR_INVALIDPARAM);
}

// The buffer size was left at 0, so there is no queue to read. The count must come back as 0, or a
// caller that ignores the error would take kAll for a number of records.
TEST_F(DInputTest, UnbufferedDeviceRefusesBufferedReads) {
    IDirectInputDevice8A* kb = Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DWORD count = kAll;
    EXPECT_EQ(kb->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, DIGDD_PEEK), DIERR_NOTBUFFERED);
    EXPECT_EQ(count, 0u);
}

TEST_F(DInputTest, BufferedPadRecordsFollowChanges) {
    const int n = Plat_DInputScriptAddPad(PadDesc(7, 0));
    IDirectInputDevice8A* pad = Open(MakeGuid(7), c_dfDIJoystick2, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 16);
    DIPROPRANGE all = Range(DIPH_DEVICE, 0, -1000, 1000);
    ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &all.diph), DI_OK);
    ASSERT_EQ(pad->Poll(), DI_OK); // the new range is a change of the axes' values
    DWORD count = kAll;
    // Empties the queue without copying: a null array, no peek flag and a count covering
    // everything. The records caused by the new range would otherwise come ahead of the three
    // tested below.
    ASSERT_EQ(pad->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0), DI_OK);

    Plat_DInputScriptPadAxis(n, 0, 32767);
    Plat_DInputScriptPadButton(n, 5, true);
    Plat_DInputScriptPadPov(n, 0, 18000);
    DIDEVICEOBJECTDATA rec[8]{};
    count = 8;
    ASSERT_EQ(pad->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), rec, &count, 0), DI_OK);
    ASSERT_EQ(count, 3u);
    // The records follow the offsets in the format, not the order of the script calls: the hat
    // comes before the button although it was moved last. The axis value is already scaled to the
    // new range, so raw 32767 arrives as 1000.
    EXPECT_EQ(rec[0].dwOfs, DIJOFS_X);
    EXPECT_EQ(static_cast<LONG>(rec[0].dwData), 1000);
    EXPECT_EQ(rec[1].dwOfs, DIJOFS_POV(0));
    EXPECT_EQ(rec[1].dwData, 18000u);
    EXPECT_EQ(rec[2].dwOfs, DIJOFS_BUTTON(5));
    EXPECT_EQ(rec[2].dwData, 0x80u);
}

TEST_F(DInputTest, PlannedFailuresHitTheirDeviceTypeOnly) {
    IDirectInputDevice8A* kb = Open(GUID_SysKeyboard, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8A* m = Open(GUID_SysMouse, c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    // The plan holds a call, a device type, a result and a count. The mouse's poll neither fails
    // nor uses up one of the two; the keyboard's next two polls do, and its third works again.
    Plat_DInputScriptFail(Plat_DInputCall::Poll, DI8DEVTYPE_KEYBOARD, DIERR_GENERIC, 2);
    EXPECT_EQ(m->Poll(), DI_NOEFFECT);
    EXPECT_EQ(kb->Poll(), DIERR_GENERIC);
    EXPECT_EQ(kb->Poll(), DIERR_GENERIC);
    EXPECT_EQ(kb->Poll(), DI_NOEFFECT);
}

TEST(DInputNames, ResultCodesHaveTheirNames) {
    EXPECT_STREQ(Plat_DInputResultName(DIERR_INPUTLOST), "DIERR_INPUTLOST");
    EXPECT_STREQ(Plat_DInputResultName(DIERR_NOTACQUIRED), "DIERR_NOTACQUIRED");
    // This code has the same value as E_ACCESSDENIED, 0x80070005, and a value can have one name
    // only in the result.
    EXPECT_STREQ(Plat_DInputResultName(DIERR_OTHERAPPHASPRIO), "E_ACCESSDENIED");
    EXPECT_STREQ(Plat_DInputResultName(DIERR_UNPLUGGED), "DIERR_UNPLUGGED");
    EXPECT_STREQ(Plat_DInputResultName(DIERR_DEVICENOTREG), "DIERR_DEVICENOTREG");
    // A code outside the table still gives a printable string, so callers can log it without a
    // null check.
    EXPECT_STREQ(Plat_DInputResultName(static_cast<HRESULT>(0x8ABC0001u)), "Unknown");
    // The numbers are Win32 error codes wrapped as HRESULTs: 0x8007 in the upper half and the
    // error in the lower, 0x1E for lost input.
    EXPECT_EQ(static_cast<uint32_t>(DIERR_INPUTLOST), 0x8007001Eu);
    EXPECT_EQ(static_cast<uint32_t>(DIERR_NOTACQUIRED), 0x8007000Cu);
    EXPECT_EQ(static_cast<uint32_t>(DIERR_OTHERAPPHASPRIO), 0x80070005u);
}

} // namespace
