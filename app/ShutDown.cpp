#include "app/ShutDown.h"

#include "engine/app/AppPlatform.h"
#include "engine/app/Cursor.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DIApplication.h"
#include "engine/media/DirectSound.h"
#include "engine/media/MusicPlayer.h"
#include "script/AdventureScene.h"
#include "script/DebugVariables.h"
#include "sprite/BillboardCore.h"

void App_ShutDown(bool gameStateMade) {
    DebugWindow_Close();
    // The reset reads the system variables of the automatic slot into the
    // script machine, which an early end never loaded.
    if (gameStateMade) ResetGame(RESET_FOR_SHUTDOWN);
    BillboardCore::Instance().Clear();
    Cursor_Release();
    // Fonts, objects, planes and textures, then the device and Direct3D.
    D3D_DestroyAll();
    D3DApp = nullptr;
    // The music's stream thread and sound end before the sound device.
    Music_Destroy();
    DS_Delete();
    DI_Destroy();
    App_CoUninitialize();
}
