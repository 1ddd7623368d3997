/*
 * Plays movie files inside a window through DirectShow, with two players: DSMovie puts the video
 * in a child window of the owner, DSMovie9 lets the Video Mixing Renderer 9 draw into the owner
 * without a window of its own. The templates on top hold what both share: running, stopping,
 * volume, events and release. Open builds the graph and registers the player under its owner
 * window, and playback starts only with Play. The graph then posts WM_GRAPHNOTIFY to that window,
 * and the OnGraphNotify functions look the player up and drain its events, which is how a finished
 * movie loops or stops counting as playing.
 */
#include "engine/media/DSMovie.h"

#include <map>
#include <new>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/core/Log.h"
#include "platform/d3d9/dxerr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/window.h"

// The current player of each kind, which the free functions below act on. Notifications do not go
// through these pointers but through the window maps.
DSMovie* DSMovieInstance = nullptr;
DSMovie9* DSMovie9Instance = nullptr;

namespace {

// WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
constexpr DWORD kVideoWindowStyle = 0x46000000;

// Owner window to open player, one per window: a later Open on the same window replaces the entry,
// and notifications then reach only the newer player. The maps do not own the players.
std::map<HWND, DSMovie*> g_players;
std::map<HWND, DSMovie9*> g_players9;

// Tries the DirectShow name first and falls back to the DirectX error text. It hands hr back
// unchanged, so a caller can log and return in one statement.
HRESULT LogFailure(const char* label, HRESULT hr) {
    const char* name = Plat_DshowResultName(hr);
    Log_Printf("%s: %s", label, name ? name : DXGetErrorString9A(hr));
    return hr;
}

// Nulling the pointer makes a second release harmless, so Close can run on a player that is half
// open or already closed.
template <class T> void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The path in UTF-16, 260 characters at most; a null owner becomes the foreground window.
void Prepare(const char* path, HWND* owner, WCHAR (&wide)[MAX_PATH]) {
    wide[0] = 0;
    const int n = path ? MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) : 0;
    // The conversion yields 0 when the path is null, invalid or too long for the buffer with its
    // terminator. The buffer may then hold a partial path, so it is emptied rather than passed on
    // cut short.
    if (n <= 0) wide[0] = 0;
    wide[MAX_PATH - 1] = 0;
    if (!*owner) *owner = GetForegroundWindow();
    // With the game in the background (another program has the focus) there
    // is no foreground window of ours: the movie still belongs in the game's
    // window, else it opened nowhere and its script waited for ever.
    if (!*owner) *owner = MainWindow;
    Plat_DshowSetDevice(D3DApp ? D3DApp->Device : nullptr);
}

// Drains the whole queue, since one posted message can stand for several events. The timeout of 0
// makes GetEvent fail at once when nothing is left, which ends the loop. p->events is tested again
// on each round because a filter may have closed the player in between.
template <class Player> void HandleGraphEvents(Player* p) {
    if (!p->events) return;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (p->events && SUCCEEDED(p->events->GetEvent(&code, &p1, &p2, 0))) {
        // Every event fetched must have its parameters freed. Doing it before the filter runs is
        // possible because the filter gets only the code, and necessary because the player may be
        // gone afterwards.
        p->events->FreeEventParams(code, p1, p2);
        // The filter may have deleted the player: nothing of it is touched after.
        if (p->eventFilter && p->eventFilter(code) == 0) return;
        if (code != EC_COMPLETE) continue;
        if (p->loop) {
            // The graph is still running after EC_COMPLETE, so seeking to 0 is enough to start the
            // next round; the stop position stays as it is. A source that cannot seek is stopped
            // and run again instead.
            LONGLONG start = 0;
            if (!p->seeking || FAILED(p->seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning,
                                                               nullptr, AM_SEEKING_NoPositioning))) {
                if (p->control) {
                    p->control->Stop();
                    p->control->Run();
                }
            }
        } else {
            // Besides stopping the graph this clears playing, so a caller polling the IsPlaying
            // functions sees the end only once the owner's window procedure has passed the
            // notification on.
            p->Stop();
        }
    }
}

template <class Player> HRESULT PlayGraph(Player* p, int loopFlag, const char* label) {
    p->loop = loopFlag;
    // A player whose file did not open has nothing to play: counting it as
    // playing would hold the game for a movie that never ends.
    if (!p->graph) return LogFailure(label, VFW_E_WRONG_STATE);
    const HRESULT hr = p->control ? p->control->Run() : E_NOINTERFACE;
    // Run may answer S_FALSE while the graph is still changing state. That is a success code, so
    // the movie already counts as playing.
    if (SUCCEEDED(hr))
        p->playing = 1;
    else
        LogFailure(label, hr);
    return hr;
}

template <class Player> HRESULT StopGraph(Player* p, const char* label) {
    // 1 is S_FALSE: stopping a player without a graph is a success that did nothing. Close relies
    // on this when Open calls it on a fresh player.
    HRESULT hr = 1;
    if (p->graph) {
        hr = p->control ? p->control->Stop() : E_NOINTERFACE;
        if (FAILED(hr)) LogFailure(label, hr);
    }
    // Cleared even when the stop failed, so that nobody keeps waiting for this movie.
    p->playing = 0;
    return hr;
}

template <class Player> HRESULT SetGraphVolume(Player* p, LONG volume, const char* label) {
    // Without an audio interface the call succeeds quietly. DirectShow volumes are hundredths of a
    // decibel, from -10000 (silence) to 0 (full).
    if (!p->basicAudio) return 0;
    const HRESULT hr = p->basicAudio->put_Volume(volume);
    if (FAILED(hr)) LogFailure(label, hr);
    return hr;
}

template <class Player> HRESULT GetGraphVolume(Player* p, LONG* volume, const char* label) {
    // A success here does not prove that a volume was read: without an audio interface *volume is
    // left untouched, so the caller should set it beforehand.
    if (!p->basicAudio) return 0;
    const HRESULT hr = p->basicAudio->get_Volume(volume);
    if (FAILED(hr)) LogFailure(label, hr);
    return hr;
}

template <class Player> void ReleaseGraph(Player* p) {
    // Notifications are switched off first, while the event interface still exists, so the graph
    // posts nothing more to the owner during the release.
    if (p->events) p->events->SetNotifyWindow(0, 0, 0);
    ReleaseInterface(p->control);
    ReleaseInterface(p->seeking);
    ReleaseInterface(p->events);
    ReleaseInterface(p->video);
    ReleaseInterface(p->graph);
    ReleaseInterface(p->basicVideo);
    ReleaseInterface(p->basicAudio);
}

// Searches by player, not by window, and removes every entry that points to it. An entry left
// behind would lead a late notification to a deleted player.
template <class Map, class Player> void Unregister(Map& map, Player* p) {
    for (auto it = map.begin(); it != map.end();) {
        if (it->second == p)
            it = map.erase(it);
        else
            ++it;
    }
}

} // namespace

// Fits a w by h picture into r, keeping its proportions and centring it. A 640x360 video in an
// 800x600 target: 600 < 450 fails, 800 < 1066 holds, so the height becomes 450 and the picture
// spans 75 to 525. A 400x400 video there becomes 600 wide, from 100 to 700. Equal proportions pass
// neither test and fill r; an empty video size returns r unchanged and avoids dividing by zero.
RECT DSMovie9_Letterbox(const RECT& r, LONG w, LONG h) {
    const LONG dw = r.right - r.left;
    const LONG dh = r.bottom - r.top;
    if (w <= 0 || h <= 0) return r;
    RECT d = r;
    if (dh < dw * h / w) {
        const LONG pw = w * dh / h;
        d.left = r.left + (dw - pw) / 2;
        d.right = d.left + pw;
    } else if (dw < w * dh / h) {
        const LONG ph = dw * h / w;
        d.top = r.top + (dh - ph) / 2;
        d.bottom = d.top + ph;
    }
    return d;
}

// ---- DSMovie ------------------------------------------------------------------

HRESULT DSMovie::Open(const char* path, HWND owner, const RECT* rect) {
    // Closing first lets the same object open one file after another. From here on each step runs
    // only if the one before succeeded, so hr keeps the first error.
    Close();
    WCHAR wide[MAX_PATH];
    Prepare(path, &owner, wide);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    if (SUCCEEDED(hr)) hr = graph->RenderFile(wide, nullptr);
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&video));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basicVideo));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&basicAudio));
    if (SUCCEEDED(hr)) hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(owner), WM_GRAPHNOTIFY, 0);
    if (SUCCEEDED(hr)) hr = video->put_Owner(reinterpret_cast<OAHWND>(owner));
    // Mouse and keyboard messages of the video window go to the owner, so input still arrives
    // while the movie covers it.
    if (SUCCEEDED(hr)) hr = video->put_MessageDrain(reinterpret_cast<OAHWND>(owner));
    if (SUCCEEDED(hr)) hr = video->put_WindowStyle(static_cast<LONG>(kVideoWindowStyle));
    if (SUCCEEDED(hr)) hr = video->HideCursor(OATRUE);
    if (SUCCEEDED(hr)) {
        RECT client{};
        GetClientRect(owner, &client);
        const LONG cw = client.right - client.left;
        const LONG ch = client.bottom - client.top;
        LONG w = 0, h = 0;
        // In exclusive full screen the video keeps its own size, centred: 640x480 in 1024x768
        // lands at (192, 144). If the size cannot be read, the position is left alone and Open
        // still succeeds.
        if (D3DApp && D3DApp->Device && !D3DApp->PresentParameters.Windowed) {
            if (SUCCEEDED(basicVideo->GetVideoSize(&w, &h)))
                hr = video->SetWindowPosition((cw - w) / 2, (ch - h) / 2, w, h);
        } else {
            // Only the size of rect counts here, as the picture is centred in the client area
            // whatever its left and top are.
            w = rect ? rect->right - rect->left : cw;
            h = rect ? rect->bottom - rect->top : ch;
            hr = video->SetWindowPosition((cw - w) / 2, (ch - h) / 2, w, h);
        }
    }
    if (FAILED(hr)) {
        // Close releases whatever was obtained so far. The error survives in the local hr and is
        // logged afterwards.
        Close();
        return LogFailure("DSMovie::Open", hr);
    }
    g_players[owner] = this;
    ownerWindow = owner;
    return hr;
}

void DSMovie::Close() {
    Stop();
    // The window is hidden while the interface is still held, as ReleaseGraph gives it up next.
    if (video) video->put_Visible(OAFALSE);
    ReleaseGraph(this);
    Unregister(g_players, this);
    ownerWindow = nullptr;
    loop = 0;
}

HRESULT DSMovie::Play(int loopFlag) {
    return PlayGraph(this, loopFlag, "DSMovie::Play");
}
HRESULT DSMovie::Stop() {
    return StopGraph(this, "DSMovie::Stop");
}
HRESULT DSMovie::SetVolume(LONG volume) {
    return SetGraphVolume(this, volume, "DSMovie::SetVolume");
}
HRESULT DSMovie::GetVolume(LONG* volume) {
    return GetGraphVolume(this, volume, "DSMovie::GetVolume");
}

HRESULT DSMovie::SetPosition(LONG x, LONG y, LONG width, LONG height) {
    if (!video) return 0;
    const HRESULT hr = video->SetWindowPosition(x, y, width, height);
    if (FAILED(hr)) LogFailure("DSMovie::SetPosition", hr);
    return hr;
}

HRESULT DSMovie::FullScreenMode(BOOL on) {
    if (!video) return 0;
    // OATRUE is -1, not 1, so the BOOL is translated rather than passed through.
    HRESULT hr = video->put_FullScreenMode(on ? OATRUE : OAFALSE);
    if (SUCCEEDED(hr) && !on) {
        hr = video->SetWindowForeground(OATRUE);
        // After leaving full screen the owner is repainted and gets activation and keyboard focus
        // back.
        UpdateWindow(ownerWindow);
        SetForegroundWindow(ownerWindow);
        SetFocus(ownerWindow);
    }
    if (FAILED(hr)) LogFailure("DSMovie::FullScreenMode", hr);
    return hr;
}

HRESULT DSMovie::NotifyOwnerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!video) return 0;
    const HRESULT hr = video->NotifyOwnerMessage(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message),
                                                 static_cast<LONG_PTR>(wParam), lParam);
    if (FAILED(hr)) LogFailure("DSMovie::NotifyOwnerMessage", hr);
    return hr;
}

void DSMovie::HandleEvents() {
    HandleGraphEvents(this);
}

// ---- DSMovie9 -----------------------------------------------------------------

HRESULT DSMovie9::Open(const char* path, HWND owner, const RECT* rect) {
    Close();
    WCHAR wide[MAX_PATH];
    Prepare(path, &owner, wide);
    IBaseFilter* renderer = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&renderer));
    // The renderer has to be in the graph before RenderFile, which then connects the video to it
    // instead of choosing one of its own.
    if (SUCCEEDED(hr)) hr = graph->AddFilter(renderer, u"Video Mixing Renderer 9");
    if (SUCCEEDED(hr)) {
        IVMRFilterConfig9* config = nullptr;
        if (SUCCEEDED(renderer->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config)))) {
            // Windowless mode must be set before the renderer is connected, and the windowless
            // control interface requested below is available only in that mode.
            config->SetRenderingMode(VMR9Mode_Windowless);
            config->Release();
        }
        hr = renderer->QueryInterface(IID_IVMRWindowlessControl9, reinterpret_cast<void**>(&video));
    }
    // Drops only the local reference, on success and failure alike; the graph and the control
    // interface hold their own.
    ReleaseInterface(renderer);
    LONG w = 0, h = 0;
    if (SUCCEEDED(hr)) hr = video->SetVideoClippingWindow(owner);
    if (SUCCEEDED(hr)) hr = graph->RenderFile(wide, nullptr);
    // The native size is known only once RenderFile has connected the video stream, so the
    // placement has to follow it.
    if (SUCCEEDED(hr)) hr = video->GetNativeVideoSize(&w, &h, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        const RECT source = {0, 0, w, h};
        RECT target{};
        // Unlike in DSMovie::Open, both position and size of rect count. Without one the whole
        // client area is the target.
        if (rect)
            target = *rect;
        else
            GetClientRect(owner, &target);
        const RECT destination = DSMovie9_Letterbox(target, w, h);
        hr = video->SetVideoPosition(&source, &destination);
    }
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basicVideo));
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&basicAudio));
    if (SUCCEEDED(hr)) hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(owner), WM_GRAPHNOTIFY, 0);
    if (FAILED(hr)) {
        Close();
        return LogFailure("DSMovie9::Open", hr);
    }
    g_players9[owner] = this;
    ownerWindow = owner;
    return hr;
}

void DSMovie9::Close() {
    Stop();
    ReleaseGraph(this);
    Unregister(g_players9, this);
    ownerWindow = nullptr;
    loop = 0;
}

HRESULT DSMovie9::Play(int loopFlag) {
    return PlayGraph(this, loopFlag, "DSMovie9::Play");
}
HRESULT DSMovie9::Stop() {
    return StopGraph(this, "DSMovie9::Stop");
}
HRESULT DSMovie9::SetVolume(LONG volume) {
    return SetGraphVolume(this, volume, "DSMovie9::SetVolume");
}
HRESULT DSMovie9::GetVolume(LONG* volume) {
    return GetGraphVolume(this, volume, "DSMovie9::GetVolume");
}
void DSMovie9::HandleEvents() {
    HandleGraphEvents(this);
}

// ---- Free functions -----------------------------------------------------------

HRESULT DSMovie_Open(const char* path, HWND owner, const RECT* rect) {
    DSMovie_Close();
    DSMovieInstance = new (std::nothrow) DSMovie{};
    if (!DSMovieInstance) return E_FAIL;
    // When opening fails the instance remains, without a graph: Play then reports
    // VFW_E_WRONG_STATE and DSMovie_IsPlaying answers 0.
    return DSMovieInstance->Open(path, owner, rect);
}

void DSMovie_Close() {
    if (!DSMovieInstance) return;
    DSMovieInstance->Close();
    delete DSMovieInstance;
    DSMovieInstance = nullptr;
}

void DSMovie_CloseAll() {
    // Iterates over a copy, because Close erases the player's entry from g_players and would
    // invalidate the iterator.
    const auto players = g_players;
    for (const auto& entry : players)
        entry.second->Close();
    DSMovieInstance = nullptr;
}

HRESULT DSMovie_Play(int loop) {
    // Without an instance these wrappers answer 0, which is S_OK, so the result does not tell
    // whether there was a movie.
    return DSMovieInstance ? DSMovieInstance->Play(loop) : 0;
}
HRESULT DSMovie_Stop() {
    return DSMovieInstance ? DSMovieInstance->Stop() : 0;
}
HRESULT DSMovie_SetPosition(LONG x, LONG y, LONG width, LONG height) {
    return DSMovieInstance ? DSMovieInstance->SetPosition(x, y, width, height) : 0;
}
HRESULT DSMovie_SetPositionRect(const RECT* rect) {
    if (!DSMovieInstance || !rect) return 0;
    // Turns edges into origin and size: {100, 50, 740, 530} becomes x 100, y 50, width 640, height
    // 480.
    return DSMovieInstance->SetPosition(rect->left, rect->top, rect->right - rect->left,
                                        rect->bottom - rect->top);
}
HRESULT DSMovie_FullScreenMode(BOOL on) {
    return DSMovieInstance ? DSMovieInstance->FullScreenMode(on) : 0;
}
HRESULT DSMovie_NotifyOwnerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DSMovieInstance ? DSMovieInstance->NotifyOwnerMessage(window, message, wParam, lParam) : 0;
}
int DSMovie_IsPlaying() {
    return DSMovieInstance && DSMovieInstance->playing ? 1 : 0;
}
int DSMovie_SetVolume(LONG volume) {
    // 1 means failure, 0 means done or no movie to act on.
    return DSMovieInstance && DSMovieInstance->SetVolume(volume) != S_OK ? 1 : 0;
}
int DSMovie_GetVolume(LONG* volume) {
    return DSMovieInstance && DSMovieInstance->GetVolume(volume) != S_OK ? 1 : 0;
}
void DSMovie_SetEventFilter(DSMovieEventFilter filter) {
    // The filter belongs to the current player, and DSMovie_Open replaces that player, so set it
    // after each open. It must return 0 if it deleted the player.
    if (DSMovieInstance) DSMovieInstance->eventFilter = filter;
}
void DSMovie_OnGraphNotify(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    auto it = g_players.find(window);
    // The iterator is not used after this call, since a filter may close the player and so erase
    // the entry. A notification still queued after Close finds no entry and is ignored.
    if (it != g_players.end()) it->second->HandleEvents();
}

HRESULT DSMovie9_Open(const char* path, HWND owner, const RECT* rect) {
    DSMovie9_Close();
    DSMovie9Instance = new (std::nothrow) DSMovie9{};
    if (!DSMovie9Instance) return E_FAIL;
    return DSMovie9Instance->Open(path, owner, rect);
}

void DSMovie9_Close() {
    if (!DSMovie9Instance) return;
    DSMovie9Instance->Close();
    delete DSMovie9Instance;
    DSMovie9Instance = nullptr;
}

void DSMovie9_CloseAll() {
    // A copy again, for the same reason as in DSMovie_CloseAll: Close changes g_players9.
    const auto players = g_players9;
    for (const auto& entry : players)
        entry.second->Close();
    DSMovie9Instance = nullptr;
}

HRESULT DSMovie9_Play(int loop) {
    return DSMovie9Instance ? DSMovie9Instance->Play(loop) : 0;
}
HRESULT DSMovie9_Stop() {
    return DSMovie9Instance ? DSMovie9Instance->Stop() : 0;
}
int DSMovie9_IsPlaying() {
    return DSMovie9Instance && DSMovie9Instance->playing ? 1 : 0;
}
int DSMovie9_SetVolume(LONG volume) {
    return DSMovie9Instance && DSMovie9Instance->SetVolume(volume) != S_OK ? 1 : 0;
}
int DSMovie9_GetVolume(LONG* volume) {
    return DSMovie9Instance && DSMovie9Instance->GetVolume(volume) != S_OK ? 1 : 0;
}
void DSMovie9_SetEventFilter(DSMovieEventFilter filter) {
    if (DSMovie9Instance) DSMovie9Instance->eventFilter = filter;
}
void DSMovie9_OnGraphNotify(HWND window) {
    // find adds nothing for an unknown window, where operator[] would insert a null player.
    auto it = g_players9.find(window);
    if (it != g_players9.end()) it->second->HandleEvents();
}
