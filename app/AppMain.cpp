// The entry of the game program: the start-up order and the message loop;
// the shut-down order is App_ShutDown's.
#include <string>

#include "app/FrameTick.h"
#include "app/AppWindow.h"
#include "engine/app/App.h"
#include "engine/app/AppPlatform.h"
#include "app/AppResources.h"
#include "engine/app/CrashNotice.h"
#include "engine/app/Cursor.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DIApplication.h"
#include "engine/media/DirectSound.h"
#include "engine/data/File.h"
#include "engine/graphics/FontRecords.h"
#include "engine/core/Log.h"
#include "engine/media/MusicPlayer.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/core/Product.h"
#include "app/Seams.h"
#include "app/ShutDown.h"
#include "app/Wiring.h"
#include "engine/app/StartupDialog.h"
#include "engine/core/SystemInfo.h"
#include "platform/win32/entry.h"
#include "platform/win32/folders.h"
#include "platform/win32/instance.h"
#include "platform/win32/message.h"
#include "platform/win32/signals.h"
#include "platform/win32/window.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/CScript.h"
#include "script/SaveSlots.h"
#include "script/TitleData.h"
#include "script/GameHooks.h"
#include "script/DebugVariables.h"
#include "sprite/UIWindow.h"

namespace {

// "错误" and the device failure text, in the game's code page.
const char kErrorCaption[] = "\xB4\xED\xCE\xF3";
const char kDeviceFailureText[] =
    "Direct3D\xB3\xF5\xCA\xBC\xBB\xAF\xCA\xA7\xB0\xDC\xA1\xA3\xC7\xEB\xB8\xFC\xD0\xC2\xCF\xD4\xBF\xA8\xB5\xC4"
    "\xC7\xFD\xB6\xAF\xB3\xCC\xD0\xF2\xA1\xA3\r\n\xD2\xB2\xB2\xBB\xC5\xC5\xB3\xFD\xCA\xC7\xD2\xF2\xCE\xAA\xB8"
    "\xFC\xB8\xC4\xC1\xCB\xC6\xF4\xB6\xAF\xD1\xA1\xCF\xEE\xA3\xAC\xB6\xF8\xC3\xBB\xC2\xFA\xD7\xE3\xD4\xCB\xD0"
    "\xD0\xB1\xEA\xD7\xBC\xB5\xC4\xBF\xC9\xC4\xDC\xD0\xD4\xA1\xA3";

constexpr DWORD kCreateFlags = 0x44;   // hardware vertex processing | multithreaded
constexpr DWORD kInputCooperation = 6; // foreground | non-exclusive
constexpr DWORD kVoiceFlags = 0xC0;
constexpr UINT kQueueMask = 0x1FF;

// Start-up got as far as the script machine and the game state.
bool GameStateMade = false;

bool MoviePlaying() {
    return Seam_DSMovie_IsPlaying() || Seam_DSMovie9_IsPlaying();
}

// Accelerators first; a message they take goes no further.
void Dispatch(HACCEL accelerators, MSG* msg) {
    if (accelerators && TranslateAcceleratorA(MainWindow, accelerators, msg)) return;
    TranslateMessage(msg);
    DispatchMessageA(msg);
}

void MessageLoop() {
    HACCEL accelerators = App_LoadAccelerators();
    MSG msg;
    for (;;) {
        const bool waitForMessage =
            MoviePlaying() || UserPause ||
            (HIWORD(GetQueueStatus(kQueueMask)) != 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        if (waitForMessage) {
            const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got == 0) break;
            if (got > 0) Dispatch(accelerators, &msg);
            continue;
        }
        DIApplication::Poll(DI_ALL);
        App_Tick(1);
        App_PaceFrame();
    }
    if (const int signal = Plat_TerminationSignal()) {
        // The session ended the game without asking: it keeps its place as
        // a close does.
        Log_Printf("Ending at the session's request (signal %d).", signal);
        if (MainWindow && IsWindow(MainWindow)) App_StoreWindowRect(MainWindow);
    }
    Opt_WriteSafetyQuit(0);
    if (accelerators) DestroyAcceleratorTable(accelerators);
}

// Returns 1 when start-up reached the message loop's start.
bool StartUp(HINSTANCE instance) {
    AppSystemInfo = SystemReport();
    Log_Printf("Product: %s %d.%02d", PRODUCT_STEM, PRODUCT_VERSION_MAJOR, PRODUCT_VERSION_MINOR);
    char path[4096];
    GetModuleFileNameA(nullptr, path, sizeof path);
    Log_Printf("Path: %s", path);
    App_CheckGameData();
    FontRecords_Load();
    AppInstance = instance;
    App_CoInitialize();

    if (!D3D_CreateApplication()) return false;

    for (int page = STARTUP_PAGE_BASIC;;) {
        const int result = App_RunStartupDialog(page);
        if (result == 1 && !Plat_TerminationSignal()) break;
        if (result == 2 || Plat_TerminationSignal()) return false;
        page = result == 3 ? STARTUP_PAGE_ADVANCED : STARTUP_PAGE_BASIC;
    }

    TextSizeBase = App_ComputeTextSizeBase(ScreenWidth, ScreenHeight);
    Opt_WriteSafetyQuit(1);

    if (!App_CreateMainWindow()) return false;

    Log_Printf("\r\n[DirectSound]");
    DS_Create(MainWindow, nullptr);
    Opt_ReadMusicDevice();
    Music_Create(MainWindow, MusicDevice);

    Log_Printf("\r\n[Direct3D]");
    if (FAILED(D3DApp->SetDevice(MainWindow, &PresentParameters, D3DApp->Adapter, D3DApp->DeviceType,
                                 kCreateFlags))) {
        // The log keeps the text as well, for a player who sends it in.
        Log_Printf("%s: %s", kErrorCaption, kDeviceFailureText);
        App_MessageBox(MainWindow, kDeviceFailureText, kErrorCaption, MB_OK);
        return false;
    }
    App_ApplyWindowStyle();
    D3D_LogResources(1);
    D3DApp->Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    Log_Printf("\r\n[DirectInput]");
    DI_Create(AppInstance);
    DIApplication::SetMouseDevice(MainWindow, kInputCooperation);
    DIApplication::SetKeyboardDevice(MainWindow, kInputCooperation);
    DI_OpenStoredPad(MainWindow);

    Opt_ReadStartOptions();

    UI_LoadDefaultFrameImages(File_MakePath(PATH_BMP, "frame.png"));
    LOGFONTA windowFont = MenuFont;
    windowFont.lfHeight = 20;
    UI_SetDefaultFont(windowFont);
    Cursor_SetShape(0);
    Opt_ReadDisplayOptions();

    GameStateMade = true;
    ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global"));
    ScriptMachine.ResetGlobals();
    SystemVars_Load();
    ScriptRules.ClearParty();
    LoadVoiceSwitches();
    Title_LoadData();

    DS_PlaySound(File_MakePath(PATH_VOICE, "_none"), 0, nullptr, kVoiceFlags);
    StartScript(File_MakePath(PATH_SCRIPT, "start"), "top");
    return true;
}

} // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    App_WireLibraries();
    // Before anything can wait: a kill, a logout or Ctrl+C ends the game
    // through its normal shut-down instead of leaving the crash mark.
    Plat_WatchTerminationSignals();
    // New saves, the log and files missing from the program folder go to the
    // player's own folder.
    File_SetSecondRoot(Plat_UserDataFolder().c_str());

    // While another copy runs, the mark is that copy's: its run has not
    // ended yet, so there is no crash to tell of and the mark must stay.
    std::string why;
    const Plat_InstanceState lock = Plat_TryAcquireSingleInstance(PRODUCT_STEM, &why);
    if (lock == Plat_InstanceState::Unavailable) return App_CannotStart(why.c_str());
    const bool onlyCopy = lock == Plat_InstanceState::Held;
    // Nor is the log this copy's to start anew: it adds its lines after the
    // running copy's, which a crash notice may still have to send.
    if (!onlyCopy) LogFirstWrite = 0;
    if (onlyCopy && Opt_ReadSafetyQuit() != 0 && App_ShowCrashNotice(nullptr) == 2) return 0;

    if (StartUp(instance)) MessageLoop();
    App_ShutDown(GameStateMade);
    return AppExitStatus;
}
