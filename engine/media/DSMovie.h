// The two movie players: DSMovie (the graph's own video window, a child of the
// owner) and DSMovie9 (the Video Mixing Renderer 9, windowless, letterboxed).
// One program-wide instance of each, reached through the free functions; graph
// events arrive as message 1115 of the owner window.
#pragma once

#include "platform/dshow/dshow.h"
#include "platform/win32/types.h"

constexpr UINT WM_GRAPHNOTIFY = 1115; // WM_USER + 91

using DSMovieEventFilter = int (*)(LONG code);

class DSMovie {
  public:
    HRESULT Open(const char* path, HWND owner, const RECT* rect);
    void Close();
    HRESULT Play(int loopFlag);
    HRESULT Stop();
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);
    HRESULT SetPosition(LONG x, LONG y, LONG width, LONG height);
    HRESULT FullScreenMode(BOOL on);
    HRESULT NotifyOwnerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void HandleEvents();

    HWND ownerWindow;
    int loop;
    int playing;
    DSMovieEventFilter eventFilter;
    IGraphBuilder* graph;
    IMediaControl* control;
    IMediaSeeking* seeking;
    IMediaEventEx* events;
    IVideoWindow* video;
    IBasicVideo* basicVideo;
    IBasicAudio* basicAudio;
};

class DSMovie9 {
  public:
    HRESULT Open(const char* path, HWND owner, const RECT* rect);
    void Close();
    HRESULT Play(int loopFlag);
    HRESULT Stop();
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);
    void HandleEvents();

    HWND ownerWindow;
    int loop;
    int playing;
    DSMovieEventFilter eventFilter;
    IGraphBuilder* graph;
    IMediaControl* control;
    IMediaSeeking* seeking;
    IMediaEventEx* events;
    IVMRWindowlessControl9* video;
    IBasicVideo* basicVideo;
    IBasicAudio* basicAudio;
};

// The instances; null while none is open.
extern DSMovie* DSMovieInstance;
extern DSMovie9* DSMovie9Instance;

HRESULT DSMovie_Open(const char* path, HWND owner, const RECT* rect);
void DSMovie_Close();
void DSMovie_CloseAll();
HRESULT DSMovie_Play(int loop);
HRESULT DSMovie_Stop();
HRESULT DSMovie_SetPosition(LONG x, LONG y, LONG width, LONG height);
HRESULT DSMovie_SetPositionRect(const RECT* rect);
HRESULT DSMovie_FullScreenMode(BOOL on);
HRESULT DSMovie_NotifyOwnerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int DSMovie_IsPlaying();
int DSMovie_SetVolume(LONG volume);
int DSMovie_GetVolume(LONG* volume);
void DSMovie_SetEventFilter(DSMovieEventFilter filter);
void DSMovie_OnGraphNotify(HWND window);

HRESULT DSMovie9_Open(const char* path, HWND owner, const RECT* rect);
void DSMovie9_Close();
void DSMovie9_CloseAll();
HRESULT DSMovie9_Play(int loop);
HRESULT DSMovie9_Stop();
int DSMovie9_IsPlaying();
int DSMovie9_SetVolume(LONG volume);
int DSMovie9_GetVolume(LONG* volume);
void DSMovie9_SetEventFilter(DSMovieEventFilter filter);
void DSMovie9_OnGraphNotify(HWND window);

// The letterboxed destination of a w x h movie in `target` (DSMovie9::Open).
RECT DSMovie9_Letterbox(const RECT& target, LONG w, LONG h);
