// The filter graph and the Video Mixing Renderer 9 over MovieDecoder.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/dshow/decoder.h"
#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clock.h"
#include "platform/win32/codepage.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "platform/win32/winstate.h"

namespace {

// Plays a movie from decoder through the game's own Direct3D 9 device and a looping DirectSound
// buffer. CoCreateInstance makes a graph or a renderer, and RenderFile opens the decoder. Run then
// starts a timer whose Pump calls fill the decoder, take the frame due, present it, feed the sound
// and queue completion. A windowless renderer only stores mode and rectangles, which the graph
// reads when it picks the drawing target. The device must be set before RenderFile, which takes
// the graph's reference to it, and a renderer should join the graph before the file is rendered to
// get default rectangles.
IDirect3DDevice9* g_device = nullptr;
UINT g_presented = 0;
UINT g_decoded = 0;
constexpr UINT kPumpMs = 10;
// Length of the looping sound buffer. FeedAudio measures progress modulo this length, so pumps
// have to come less than 500 ms apart for the play position to be tracked correctly; the 10 ms
// timer leaves wide room for late ticks.
constexpr DWORD kAudioBufferMs = 500;

struct Event {
    LONG code;
    LONG_PTR p1;
    LONG_PTR p2;
};

class FilterGraph;

// Holds the renderer's settings and draws nothing itself: RepaintVideo and SetVideoPosition call
// back into the graph, whose Target reads mode, clip, source, dest and arMode at each present. It
// can outlive the graph, since the application may hold its own reference, so methods that use
// graph test it for null first.
class Vmr9 final : public IBaseFilter, public IVMRFilterConfig9, public IVMRWindowlessControl9 {
  public:
    // Plain back pointer with no reference counted. The graph holds a reference on the renderer,
    // so counting this one too would form a cycle that keeps both alive. DropVmr clears it.
    FilterGraph* graph = nullptr; // set while in a graph
    DWORD mode = VMR9Mode_Windowed;
    DWORD arMode = VMR9ARMode_None;
    HWND clip = nullptr;
    RECT source{};
    RECT dest{};
    // Becomes true once SetVideoPosition succeeds, and stops RenderFile from replacing the
    // application's rectangles with the movie's full size.
    bool positioned = false;
    DWORD border = 0;

    // The output is nulled before the lookup, so a refused interface leaves no stale pointer
    // behind. The casts matter: each base has its own address inside the object, and IUnknown is
    // answered through IBaseFilter so that it is the same pointer on each query.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IBaseFilter))
            *object = static_cast<IBaseFilter*>(this);
        else if (IsEqualGUID(riid, IID_IVMRFilterConfig9))
            *object = static_cast<IVMRFilterConfig9*>(this);
        else if (IsEqualGUID(riid, IID_IVMRWindowlessControl9))
            *object = static_cast<IVMRWindowlessControl9*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // The count starts at one for the creator. The destructor is private, so the object has to
    // live on the heap and end here; r is a local copy because the member is gone after the
    // delete.
    ULONG Release() override {
        const ULONG r = --refs;
        if (!r) delete this;
        return r;
    }
    HRESULT GetState(DWORD, FILTER_STATE* state) override;
    HRESULT SetNumberOfStreams(DWORD) override { return S_OK; }
    HRESULT GetNumberOfStreams(DWORD* streams) override {
        if (!streams) return E_POINTER;
        *streams = 1;
        return S_OK;
    }
    // The new mode takes effect at once, because VideoCheck and Target read it on each call.
    // Windowless has to be chosen before the clipping window or the positions can be set, as those
    // methods answer VFW_E_WRONG_STATE in the other mode.
    HRESULT SetRenderingMode(DWORD m) override {
        if (m != VMR9Mode_Windowed && m != VMR9Mode_Windowless && m != VMR9Mode_Renderless)
            return E_INVALIDARG;
        if (m == VMR9Mode_Renderless) return E_NOTIMPL; // no custom presenter here
        mode = m;
        return S_OK;
    }
    HRESULT GetRenderingMode(DWORD* m) override {
        if (!m) return E_POINTER;
        *m = mode;
        return S_OK;
    }
    HRESULT GetNativeVideoSize(LONG* w, LONG* h, LONG* aw, LONG* ah) override;
    HRESULT SetVideoPosition(const RECT* s, const RECT* d) override;
    HRESULT GetVideoPosition(RECT* s, RECT* d) override {
        if (mode != VMR9Mode_Windowless) return VFW_E_WRONG_STATE;
        if (s) *s = source;
        if (d) *d = dest;
        return S_OK;
    }
    HRESULT SetAspectRatioMode(DWORD m) override {
        if (m != VMR9ARMode_None && m != VMR9ARMode_LetterBox) return E_INVALIDARG;
        arMode = m;
        return S_OK;
    }
    HRESULT GetAspectRatioMode(DWORD* m) override {
        if (!m) return E_POINTER;
        *m = arMode;
        return S_OK;
    }
    HRESULT SetVideoClippingWindow(HWND window) override {
        if (mode != VMR9Mode_Windowless) return VFW_E_WRONG_STATE;
        if (!IsWindow(window)) return E_INVALIDARG;
        clip = window;
        return S_OK;
    }
    HRESULT RepaintVideo(HWND, HDC__*) override;
    HRESULT DisplayModeChanged() override { return S_OK; }
    HRESULT SetBorderColor(DWORD color) override {
        border = color;
        return S_OK;
    }
    HRESULT GetBorderColor(DWORD* color) override {
        if (!color) return E_POINTER;
        *color = border;
        return S_OK;
    }

  private:
    ~Vmr9() override = default;
    ULONG refs = 1;
};

// Maps a timer id to its graph, because the timer callback is handed only the id. The pointers
// carry no reference; Halt removes the entry, and the graph's destructor calls Halt, so no entry
// outlives its graph.
std::map<UINT_PTR, FilterGraph*>& Timers() {
    static std::map<UINT_PTR, FilterGraph*> timers;
    return timers;
}

// Fits w x h into r keeping the shape (integer arithmetic, centred).
RECT Fit(const RECT& r, LONG w, LONG h) {
    const LONG dw = r.right - r.left;
    const LONG dh = r.bottom - r.top;
    // Without a usable shape the whole area is returned, which also keeps the divisions below away
    // from zero.
    if (w <= 0 || h <= 0) return r;
    RECT out = r;
    // Compares the shapes by cross-multiplying, in 64 bits so that large sizes can't overflow. A
    // 480x480 picture in 800x600 gives 288000 < 384000, so the height limits it: pw is 600 and it
    // spans 100 to 700. A 640x360 picture gives 384000 against 288000, so the width limits it: ph
    // is 450 and it spans 75 to 525.
    if (static_cast<long long>(dh) * w < static_cast<long long>(dw) * h) {
        const LONG pw = static_cast<LONG>(static_cast<long long>(w) * dh / h);
        out.left = r.left + (dw - pw) / 2;
        out.right = out.left + pw;
    } else {
        const LONG ph = static_cast<LONG>(static_cast<long long>(h) * dw / w);
        out.top = r.top + (dh - ph) / 2;
        out.bottom = out.top + ph;
    }
    return out;
}

// Goes through UTF-8 because the code page converter takes that as its input. The text must not be
// null and must end in a NUL, which is where the loop stops.
std::string WideToCodePage(LPCWSTR wide) {
    std::string utf8;
    for (const WCHAR* p = wide; *p; ++p) {
        uint32_t c = *p;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Looking at p[1] stays inside the string, since *p is not the terminator and so
        // at least the terminator follows. The extra step of p skips the second half.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        // The size of the code point picks one to four bytes, with six bits in each byte after the
        // first. For example, 0x4E2D is below 0x10000 and becomes E4 B8 AD.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return platwin::Utf8ToCp936(utf8.c_str());
}

// One object behind seven interfaces, sharing one reference count. It plays a single movie in its
// lifetime. Its clock is position plus the time since runTick while running, and position alone
// otherwise; picture, sound and completion are all judged against that clock.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IVideoWindow,
                          public IBasicVideo,
                          public IBasicAudio {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown has to name one base, as the object contains several, and it is the same one as
        // for IGraphBuilder, so comparing two IUnknown pointers tells whether they belong to the
        // same graph.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IGraphBuilder))
            *object = static_cast<IGraphBuilder*>(this);
        else if (IsEqualGUID(riid, IID_IMediaControl))
            *object = static_cast<IMediaControl*>(this);
        else if (IsEqualGUID(riid, IID_IMediaEventEx))
            *object = static_cast<IMediaEventEx*>(this);
        else if (IsEqualGUID(riid, IID_IMediaSeeking))
            *object = static_cast<IMediaSeeking*>(this);
        else if (IsEqualGUID(riid, IID_IVideoWindow))
            *object = static_cast<IVideoWindow*>(this);
        else if (IsEqualGUID(riid, IID_IBasicVideo))
            *object = static_cast<IBasicVideo*>(this);
        else if (IsEqualGUID(riid, IID_IBasicAudio))
            *object = static_cast<IBasicAudio*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        const ULONG r = --refs;
        if (!r) delete this;
        return r;
    }

    // ---- IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR) override {
        if (!filter) return E_POINTER;
        if (vmr) return VFW_E_CANNOT_RENDER; // one renderer per graph here
        // Answering the windowless interface is what marks a filter as a Vmr9 here, and the cast
        // below relies on it. Other filters are refused with E_NOINTERFACE.
        void* p = nullptr;
        if (FAILED(filter->QueryInterface(IID_IVMRWindowlessControl9, &p))) return E_NOINTERFACE;
        auto* v = static_cast<Vmr9*>(static_cast<IVMRWindowlessControl9*>(p));
        // A renderer serves one graph at a time, since it has a single back pointer. The reference
        // gained from QueryInterface has to be given back on this path.
        if (v->graph) {
            v->Release();
            return E_INVALIDARG;
        }
        v->graph = this;
        vmr = v; // keeps the reference taken above
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter* filter) override {
        if (!vmr || static_cast<IBaseFilter*>(vmr) != filter) return VFW_E_NOT_IN_GRAPH;
        DropVmr();
        return S_OK;
    }
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        // A second file is refused. The texture, the window rectangle and the sound format are set
        // up once from the first movie's sizes and rates, and are not rebuilt later.
        if (decoder) return VFW_E_WRONG_STATE;
        auto d = std::make_unique<dshow::MovieDecoder>();
        // The decoder stays in a local until Open succeeds, so after a failure the graph still
        // counts as unconnected and RenderFile can be tried again.
        const HRESULT hr = d->Open(WideToCodePage(file));
        if (FAILED(hr)) return hr;
        decoder = std::move(d);
        // Only a renderer already in the graph gets these defaults, and only if the application
        // has not placed it yet.
        if (vmr && !vmr->positioned) {
            vmr->source = {0, 0, decoder->Width(), decoder->Height()};
            vmr->dest = vmr->source;
        }
        windowPos = {0, 0, decoder->Width(), decoder->Height()};
        // The graph takes its own reference, so it keeps drawing to this device even if
        // Plat_DshowSetDevice is given another one later. With no device set at this point, the
        // movie still runs and sounds but Present returns at once.
        if (decoder->HasVideo() && g_device) {
            device = g_device;
            device->AddRef();
        }
        if (decoder->HasAudio()) OpenAudio();
        return S_OK;
    }
    HRESULT Abort() override { return S_OK; }

    // ---- IMediaControl
    HRESULT Run() override {
        if (!decoder) return VFW_E_NOT_CONNECTED;
        if (state == State_Running) return S_OK;
        // Running again after the end starts from the beginning. The state is not yet running
        // here, so SeekTo resets the clock and the sound without pumping.
        if (completed && position >= EndTime()) SeekTo(0);
        // State and runTick go together: from here Now adds the time since runTick to position, so
        // a stale tick would make the movie jump ahead. Both must be set before Pump, which
        // returns at once unless the state is running.
        state = State_Running;
        runTick = timeGetTime();
        // DirectSound keeps the play cursor across Stop, so after a pause the sound goes on from
        // where it halted, and the byte counters used by FeedAudio still match it.
        if (sound) sound->Play(0, 0, DSBPLAY_LOOPING);
        if (!timer) {
            // With no window given, Windows picks the id and delivers the ticks through the
            // thread's message queue. Playback therefore advances only while the thread that
            // called Run dispatches messages.
            timer = SetTimer(nullptr, 0, kPumpMs, TimerProc);
            if (timer) Timers()[timer] = this;
        }
        // The caller may be inside its own scene (a script starts the movie
        // from the frame tick): the first picture waits for the next pump.
        Pump(false);
        return S_OK;
    }
    HRESULT Pause() override {
        if (!decoder) return VFW_E_NOT_CONNECTED;
        Halt(State_Paused);
        return S_OK;
    }
    // Leaves the position where it is, as Pause does; going back to the start takes SetPositions,
    // or a Run after completion.
    HRESULT Stop() override {
        Halt(State_Stopped);
        return S_OK;
    }
    HRESULT GetState(LONG, LONG* s) override {
        if (!s) return E_POINTER;
        *s = state;
        return S_OK;
    }
    HRESULT StopWhenReady() override { return Stop(); }

    // ---- IMediaEventEx
    HRESULT GetEventHandle(OAEVENT* e) override {
        if (!e) return E_POINTER;
        *e = 0;
        return E_NOTIMPL;
    }
    // Doesn't wait: the timeout is ignored and an empty queue gives E_ABORT. A caller that gets
    // the notify message should call this until it fails, because several events may be queued by
    // then.
    HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) override {
        if (!code || !p1 || !p2) return E_POINTER;
        if (events.empty()) return E_ABORT;
        *code = events.front().code;
        *p1 = events.front().p1;
        *p2 = events.front().p2;
        events.pop_front();
        return S_OK;
    }
    // Reports at once whether the end has been reached, and never blocks. Blocking here would hold
    // up the very thread whose messages drive Pump.
    HRESULT WaitForCompletion(LONG, LONG* code) override {
        if (!code) return E_POINTER;
        *code = completed ? EC_COMPLETE : 0;
        return completed ? S_OK : E_ABORT;
    }
    HRESULT CancelDefaultHandling(LONG) override { return S_OK; }
    HRESULT RestoreDefaultHandling(LONG) override { return S_OK; }
    // Nothing to free: the only event queued is EC_COMPLETE, with both parameters zero.
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR data) override {
        HWND w = reinterpret_cast<HWND>(window);
        if (w && !IsWindow(w)) return E_INVALIDARG;
        notifyWindow = w;
        notifyMessage = static_cast<UINT>(message);
        notifyData = data;
        // Events queued before a window was registered got no message, so one is posted now to
        // make the application look. A null window turns the messages off.
        if (notifyWindow && !events.empty()) Notify();
        return S_OK;
    }
    // Any nonzero value silences the messages, but events still go into the queue and can be read
    // with GetEvent.
    HRESULT SetNotifyFlags(LONG flags) override {
        noNotify = flags;
        return S_OK;
    }
    HRESULT GetNotifyFlags(LONG* flags) override {
        if (!flags) return E_POINTER;
        *flags = noNotify;
        return S_OK;
    }

    // ---- IMediaSeeking
    HRESULT GetDuration(LONGLONG* d) override {
        if (!d) return E_POINTER;
        if (!decoder) return VFW_E_NOT_CONNECTED;
        *d = static_cast<LONGLONG>(EndTime() * 1e7);
        return S_OK;
    }
    HRESULT GetStopPosition(LONGLONG* s) override { return GetDuration(s); }
    HRESULT GetCurrentPosition(LONGLONG* c) override {
        if (!c) return E_POINTER;
        if (!decoder) return VFW_E_NOT_CONNECTED;
        *c = static_cast<LONGLONG>(Now() * 1e7);
        return S_OK;
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override {
        if (!decoder) return VFW_E_NOT_CONNECTED;
        // The low two bits choose how the value is read; the remaining flags and the stop position
        // are ignored.
        const DWORD how = currentFlags & 0x3;
        if (how == AM_SEEKING_NoPositioning) return S_OK;
        if (!current) return E_POINTER;
        // Back from 100 ns units to seconds. An absolute 0 rewinds, while an absolute 10000000,
        // one second, is refused with E_NOTIMPL.
        double target = static_cast<double>(*current) / 1e7;
        if (how == AM_SEEKING_RelativePositioning || how == AM_SEEKING_IncrementalPositioning)
            target += Now();
        if (target != 0) return E_NOTIMPL; // only a rewind to the start is offered
        return SeekTo(0) ? S_OK : E_FAIL;
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        if (current && FAILED(GetCurrentPosition(current))) return VFW_E_NOT_CONNECTED;
        if (stop && FAILED(GetDuration(stop))) return VFW_E_NOT_CONNECTED;
        return S_OK;
    }
    HRESULT SetRate(double r) override { return r == 1.0 ? S_OK : E_NOTIMPL; }
    HRESULT GetRate(double* r) override {
        if (!r) return E_POINTER;
        *r = 1.0;
        return S_OK;
    }

    // ---- IVideoWindow (a child area of the owner's client rectangle)
    HRESULT put_Caption(LPCWSTR) override { return VideoCheck(); }
    // Like its neighbours, this starts with VideoCheck, so a movie without a picture or a
    // windowless renderer answers E_NOINTERFACE and nothing is changed.
    HRESULT put_WindowStyle(LONG style) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        windowStyle = style;
        return S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        if (!style) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *style = windowStyle;
        return S_OK;
    }
    HRESULT put_Visible(LONG v) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        visible = v != OAFALSE;
        return S_OK;
    }
    HRESULT get_Visible(LONG* v) override {
        if (!v) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *v = visible ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_Owner(OAHWND o) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        HWND w = reinterpret_cast<HWND>(o);
        if (w && !IsWindow(w)) return E_INVALIDARG;
        owner = w;
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* o) override {
        if (!o) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *o = reinterpret_cast<OAHWND>(owner);
        return S_OK;
    }
    HRESULT put_MessageDrain(OAHWND d) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        drain = reinterpret_cast<HWND>(d);
        return S_OK;
    }
    HRESULT get_MessageDrain(OAHWND* d) override {
        if (!d) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *d = reinterpret_cast<OAHWND>(drain);
        return S_OK;
    }
    HRESULT put_FullScreenMode(LONG mode) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        fullScreen = mode != OAFALSE;
        // Draws the last picture again at its new place, so the change also shows while paused.
        // Before the first frame, Repaint does nothing.
        Repaint();
        return S_OK;
    }
    HRESULT get_FullScreenMode(LONG* mode) override {
        if (!mode) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *mode = fullScreen ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT SetWindowForeground(LONG) override { return VideoCheck(); }
    HRESULT NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override {
        // The video area is no window of its own: there is nothing to forward to.
        return VideoCheck();
    }
    HRESULT SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        if (w < 0 || h < 0) return E_INVALIDARG;
        // Kept as edges and turned back into a size by GetWindowPosition: 10, 20, 320, 240 is
        // stored as 10, 20, 330, 260. These are client coordinates of the owner, which Present
        // scales to the back buffer.
        windowPos = {l, t, l + w, t + h};
        Repaint();
        return S_OK;
    }
    HRESULT GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
        if (!l || !t || !w || !h) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *l = windowPos.left;
        *t = windowPos.top;
        *w = windowPos.right - windowPos.left;
        *h = windowPos.bottom - windowPos.top;
        return S_OK;
    }
    HRESULT HideCursor(LONG hide) override {
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        cursorHidden = hide != OAFALSE;
        return S_OK;
    }
    HRESULT IsCursorHidden(LONG* hidden) override {
        if (!hidden) return E_POINTER;
        if (HRESULT hr = VideoCheck(); FAILED(hr)) return hr;
        *hidden = cursorHidden ? OATRUE : OAFALSE;
        return S_OK;
    }

    // ---- IBasicVideo
    HRESULT get_AvgTimePerFrame(REFTIME* t) override {
        if (!t) return E_POINTER;
        if (!decoder || !decoder->HasVideo()) return E_NOINTERFACE;
        *t = decoder->FrameDuration();
        return S_OK;
    }
    HRESULT get_SourceWidth(LONG* w) override {
        // GetVideoSize insists on two valid pointers, so a local takes the half that isn't wanted.
        // A null w is still refused there.
        LONG h = 0;
        return GetVideoSize(w, &h);
    }
    HRESULT get_SourceHeight(LONG* h) override {
        LONG w = 0;
        return GetVideoSize(&w, h);
    }
    HRESULT GetVideoSize(LONG* w, LONG* h) override {
        if (!w || !h) return E_POINTER;
        if (!decoder || !decoder->HasVideo()) return E_NOINTERFACE;
        *w = decoder->Width();
        *h = decoder->Height();
        return S_OK;
    }

    // ---- IBasicAudio
    HRESULT put_Volume(LONG v) override {
        if (!decoder || !decoder->HasAudio()) return E_NOTIMPL;
        if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX) return E_INVALIDARG;
        // Remembered even when no sound buffer could be opened, so get_Volume returns what was set
        // and playback without a sound device looks the same to the caller.
        volume = v;
        if (sound) sound->SetVolume(v);
        return S_OK;
    }
    HRESULT get_Volume(LONG* v) override {
        if (!v) return E_POINTER;
        if (!decoder || !decoder->HasAudio()) return E_NOTIMPL;
        *v = volume;
        return S_OK;
    }
    HRESULT put_Balance(LONG b) override {
        if (!decoder || !decoder->HasAudio()) return E_NOTIMPL;
        if (b < DSBPAN_LEFT || b > DSBPAN_RIGHT) return E_INVALIDARG;
        balance = b;
        if (sound) sound->SetPan(b);
        return S_OK;
    }
    HRESULT get_Balance(LONG* b) override {
        if (!b) return E_POINTER;
        if (!decoder || !decoder->HasAudio()) return E_NOTIMPL;
        *b = balance;
        return S_OK;
    }

    // ---- Shared with the renderer
    bool HasVideo() const { return decoder && decoder->HasVideo(); }
    LONG VideoWidth() const { return decoder ? decoder->Width() : 0; }
    LONG VideoHeight() const { return decoder ? decoder->Height() : 0; }
    FILTER_STATE State() const { return state; }
    void Repaint() {
        // The picture is empty until the first frame has been taken, and a decoder exists once it
        // isn't, which Present and Target count on.
        if (!picture.empty()) Present();
    }

    static void TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
        // Halt may have removed the timer while its message was already queued, so an unknown id
        // is simply ignored.
        auto it = Timers().find(id);
        if (it == Timers().end()) return;
        FilterGraph* g = it->second;
        // Holds the graph across the pump, so that losing its last outside reference meanwhile
        // can't destroy it in the middle of the call. The Release below may then be the one that
        // deletes it.
        g->AddRef();
        g->Pump();
        g->Release();
    }

  private:
    ~FilterGraph() override {
        // Comes first because it unhooks the timer entry that points to this object and stops the
        // sound buffer, which is released further down.
        Halt(State_Stopped);
        DropVmr();
        if (texture) texture->Release();
        if (device) device->Release();
        if (sound) sound->Release();
        if (dsound) dsound->Release();
    }

    void DropVmr() {
        if (!vmr) return;
        // The link is cut before the release because the application may still hold the renderer,
        // whose later calls must not reach a graph that is gone.
        vmr->graph = nullptr;
        vmr->Release();
        vmr = nullptr;
    }

    // Gate for the video window methods. It looks at the renderer's mode on each call, so the same
    // graph can start refusing once its renderer is made windowless.
    HRESULT VideoCheck() const {
        if (!decoder || !decoder->HasVideo()) return E_NOINTERFACE;
        if (vmr && vmr->mode == VMR9Mode_Windowless) return E_NOINTERFACE; // the renderer has no window
        return S_OK;
    }

    // The last frame may end after the duration the decoder gives, so the later of the two counts.
    // With a duration of 10.00 and a frame at 10.00 lasting 0.04, the end is 10.04.
    double EndTime() const { return decoder ? std::max(decoder->Duration(), lastFrameEnd) : 0; }
    double Now() const {
        if (state != State_Running) return position;
        // The unsigned 32-bit difference stays right when the tick counter wraps: from 0xFFFFFF00
        // to 0x00000100 is 512 ms. The result is not capped, so it runs past EndTime while the
        // graph stays in the running state.
        return position + static_cast<DWORD>(timeGetTime() - runTick) / 1000.0;
    }

    void Halt(FILTER_STATE to) {
        // Must come before the state changes. Now adds the elapsed time only while running, so the
        // other order would lose everything played since runTick. On a graph already halted it
        // just returns position, so repeated calls do no harm.
        position = Now();
        state = to;
        if (timer) {
            KillTimer(nullptr, timer);
            Timers().erase(timer);
            timer = 0;
        }
        if (sound) sound->Stop();
    }

    // Goes to the start whatever the argument. The callers must have checked that a decoder
    // exists. If the rewind fails, the clock, the completed flag and the sound are left as they
    // were.
    bool SeekTo(double) {
        if (!decoder->Rewind()) return false;
        position = 0;
        // The clock restarts along with position, otherwise a running graph would add the time
        // played before the rewind.
        runTick = timeGetTime();
        completed = false;
        ResetAudio();
        if (state == State_Running) Pump();
        return true;
    }

    // A failure at either step leaves sound null, and the other methods test for that, so the
    // movie goes on silently.
    void OpenAudio() {
        if (FAILED(DirectSoundCreate8(nullptr, &dsound, nullptr))) {
            dsound = nullptr; // the movie plays on without sound
            return;
        }
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = decoder->AudioChannels();
        wf.nSamplesPerSec = decoder->AudioRate();
        wf.wBitsPerSample = 16;
        wf.nBlockAlign = static_cast<WORD>(wf.nChannels * 2);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        // Volume and pan control have to be asked for at creation for SetVolume and SetPan to
        // work. Global focus keeps the sound going when another window is in front.
        desc.dwFlags =
            DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        // Dividing and multiplying by the block size rounds down to whole sample frames. At 11025
        // Hz mono, 22050 bytes per second give 11025 for half a second, which becomes 11024 with
        // blocks of 2 bytes.
        desc.dwBufferBytes = wf.nAvgBytesPerSec * kAudioBufferMs / 1000 / wf.nBlockAlign * wf.nBlockAlign;
        desc.lpwfxFormat = &wf;
        if (FAILED(dsound->CreateSoundBuffer(&desc, &sound, nullptr))) {
            sound = nullptr;
            return;
        }
        bufferBytes = desc.dwBufferBytes;
        blockAlign = wf.nBlockAlign;
        sound->SetVolume(volume);
        ResetAudio();
    }

    // Brings the buffer back to silence at offset zero, and the counters with it. The cursor,
    // written, played and lastPlay have to be reset together, because FeedAudio works out the free
    // space from all of them.
    void ResetAudio() {
        if (!sound) return;
        const bool playing = state == State_Running;
        sound->Stop();
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        if (SUCCEEDED(sound->Lock(0, bufferBytes, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER))) {
            std::memset(p1, 0, b1);
            sound->Unlock(p1, b1, p2, b2);
        }
        sound->SetCurrentPosition(0);
        written = 0;
        played = 0;
        lastPlay = 0;
        if (playing) sound->Play(0, 0, DSBPLAY_LOOPING);
    }

    // Writes decoded sound, or silence once none is left, into the free part
    // of the looping buffer, so that it never plays stale data.
    void FeedAudio() {
        if (!sound) return;
        DWORD play = 0, write = 0;
        if (FAILED(sound->GetCurrentPosition(&play, &write))) return;
        // Adds the distance moved since the last call, allowing for one wrap. In a buffer of 88200
        // bytes, going from 88000 to 200 gives (200 + 88200 - 88000) % 88200 = 400. A full extra
        // turn between two calls would go unseen.
        played += (play + bufferBytes - lastPlay) % bufferBytes;
        lastPlay = play;
        // The next line subtracts unsigned numbers, so written must not be less than played or the
        // result would wrap to a huge value.
        if (played > written) written = played; // an underrun: start again at the cursor
        // Whatever is written but not yet played must not be overwritten. With 88200 bytes in all,
        // 90000 written and 10000 played, 80000 are waiting and 8200 are free.
        DWORD space = bufferBytes - static_cast<DWORD>(written - played);
        space -= space % blockAlign;
        if (!space) return;
        std::deque<uint8_t>& pcm = decoder->Audio();
        const DWORD offset = static_cast<DWORD>(written % bufferBytes);
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        if (FAILED(sound->Lock(offset, space, &p1, &b1, &p2, &b2, 0))) return;
        // Moves bytes from the front of the decoder's queue and pads with zeros. With 1000 bytes
        // left and 4096 to fill, 3096 bytes of silence follow.
        auto fill = [&pcm](void* p, DWORD n) {
            auto* out = static_cast<uint8_t*>(p);
            const size_t take = std::min<size_t>(n, pcm.size());
            std::copy(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(take), out);
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(take));
            std::memset(out + take, 0, n - take);
        };
        fill(p1, b1);
        // A locked region that crosses the end of the buffer comes in two parts. At offset 88000
        // with 1000 bytes in a buffer of 88200, the first holds 200 and the second 800. The order
        // of the two calls keeps the sound in sequence.
        if (p2) fill(p2, b2);
        sound->Unlock(p1, b1, p2, b2);
        // Silence is counted too, since the counter follows positions in the buffer and not
        // decoded sound.
        written += b1 + b2;
    }

    // One step of playback, called by the timer, by Run and by SeekTo. With mayPresent false the
    // new picture stays marked dirty, and a later pump shows it.
    void Pump(bool mayPresent = true) {
        if (!decoder || state != State_Running) return;
        // Read once, so that filling, choosing the frame and testing for the end all use the same
        // moment.
        const double t = Now();
        decoder->Fill(t, bufferBytes);
        dshow::VideoFrame f;
        if (decoder->TakeFrame(t, &f)) {
            ++g_decoded;
            lastFrameEnd = std::max(lastFrameEnd, f.time + decoder->FrameDuration());
            picture = std::move(f.bgra);
            pictureDirty = true;
        }
        if (mayPresent && pictureDirty) Present();
        // Has to run before the test for the end, because it drains the decoder's sound queue,
        // which must be empty for the movie to count as finished.
        FeedAudio();
        // Queued once for each pass, as completed stays set until SeekTo clears it. The state
        // remains running afterwards, so pumps go on and FeedAudio keeps writing silence until the
        // graph is halted.
        if (!completed && decoder->Finished() && t >= EndTime() && decoder->Audio().empty()) {
            completed = true;
            Queue(EC_COMPLETE, 0, 0);
        }
    }

    void Queue(LONG code, LONG_PTR p1, LONG_PTR p2) {
        events.push_back({code, p1, p2});
        Notify();
    }
    void Notify() {
        // Posted, not sent, so the application handles it from its message loop and not from
        // inside Pump. The message carries only the application's own value; the event itself is
        // fetched with GetEvent.
        if (notifyWindow && !noNotify) PostMessageA(notifyWindow, notifyMessage, 0, notifyData);
    }

    // Where the picture goes: the window and the client rectangle, false for nowhere.
    bool Target(HWND* window, RECT* src, RECT* dst) {
        const LONG w = decoder->Width();
        const LONG h = decoder->Height();
        *src = {0, 0, w, h};
        // A windowless renderer takes over completely: the owner, the visible flag and full screen
        // are not looked at. It may show only part of the movie, so letterboxing uses the shape of
        // the source rectangle and not of the whole picture.
        if (vmr && vmr->mode == VMR9Mode_Windowless) {
            if (!vmr->clip) return false;
            *window = vmr->clip;
            *src = vmr->source;
            *dst = vmr->arMode == VMR9ARMode_LetterBox
                       ? Fit(vmr->dest, src->right - src->left, src->bottom - src->top)
                       : vmr->dest;
            return true;
        }
        if (!visible || !owner) return false;
        *window = owner;
        // Full screen here means the owner's whole client area with the movie's shape kept. In the
        // other case the picture is stretched to the rectangle that was set.
        if (fullScreen) {
            RECT client{};
            GetClientRect(owner, &client);
            *dst = Fit(client, w, h);
        } else {
            *dst = windowPos;
        }
        return true;
    }

    void Present() {
        if (!device || picture.empty()) return;
        HWND window = nullptr;
        RECT src{}, dst{};
        // This return and the ones below it leave pictureDirty as it is, so a new picture that
        // can't be drawn now is tried again on the next pump.
        if (!Target(&window, &src, &dst)) return;
        // A lost device can't draw or present. The texture is in the managed pool, so it survives
        // a device reset and need not be made again.
        if (device->TestCooperativeLevel() != D3D_OK) return;
        const UINT w = static_cast<UINT>(decoder->Width());
        const UINT h = static_cast<UINT>(decoder->Height());
        if (!texture &&
            FAILED(device->CreateTexture(w, h, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) {
            texture = nullptr;
            return;
        }
        // A repaint of an unchanged picture skips the copy and draws the texture as it stands.
        if (pictureDirty) {
            D3DLOCKED_RECT lr{};
            if (FAILED(texture->LockRect(0, &lr, nullptr, 0))) return;
            // Copied row by row because the texture's pitch may be wider than a row. The picture
            // has no padding: at 640 pixels wide, row 3 starts at byte 7680.
            for (UINT y = 0; y < h; ++y)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch,
                            picture.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
            texture->UnlockRect(0);
            pictureDirty = false;
        }
        // Client coordinates to back-buffer pixels.
        float sx = 1, sy = 1;
        RECT client{};
        IDirect3DSurface9* back = nullptr;
        if (GetClientRect(window, &client) && client.right > 0 && client.bottom > 0 &&
            SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
            D3DSURFACE_DESC desc{};
            back->GetDesc(&desc);
            // GetBackBuffer added a reference. Keeping it would block a later device reset.
            back->Release();
            // A client rectangle starts at zero, so right and bottom are its size. With an 800
            // pixel back buffer in a client area 1600 wide, sx is 0.5. If either size can't be
            // had, the scale stays 1.
            sx = static_cast<float>(desc.Width) / static_cast<float>(client.right);
            sy = static_cast<float>(desc.Height) / static_cast<float>(client.bottom);
        }
        struct Vertex {
            float x, y, z, rhw, u, v;
        };
        // Direct3D 9 puts pixel centres on whole coordinates, so the half pixel shift lines texels
        // up with pixels and avoids a blur. A left edge of 100 at scale 0.5 becomes 49.5.
        const float l = dst.left * sx - 0.5f, t = dst.top * sy - 0.5f;
        const float r = dst.right * sx - 0.5f, b = dst.bottom * sy - 0.5f;
        const float u0 = static_cast<float>(src.left) / w, v0 = static_cast<float>(src.top) / h;
        const float u1 = static_cast<float>(src.right) / w, v1 = static_cast<float>(src.bottom) / h;
        // Corners in strip order: top left, top right, bottom left, bottom right. The positions
        // are already in screen space, so with rhw at 1 no matrices apply.
        const Vertex quad[4] = {
            {l, t, 0, 1, u0, v0}, {r, t, 0, 1, u1, v0}, {l, b, 0, 1, u0, v1}, {r, b, 0, 1, u1, v1}};

        // The states this draw needs, put back afterwards for the game's next frame.
        const D3DRENDERSTATETYPE states[] = {D3DRS_ZENABLE,  D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                                             D3DRS_LIGHTING, D3DRS_CULLMODE,         D3DRS_FOGENABLE};
        // Matches states entry by entry, and saved uses the same index. Adding a state means
        // extending both lists, the size of saved and the bounds of the two loops.
        const DWORD wanted[] = {0, 0, 0, 0, D3DCULL_NONE, 0};
        DWORD saved[6] = {};
        for (int i = 0; i < 6; ++i) {
            device->GetRenderState(states[i], &saved[i]);
            device->SetRenderState(states[i], wanted[i]);
        }
        DWORD op = 0, arg = 0, minF = 0, magF = 0, fvf = 0;
        device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
        device->GetTextureStageState(0, D3DTSS_COLORARG1, &arg);
        device->GetSamplerState(0, D3DSAMP_MINFILTER, &minF);
        device->GetSamplerState(0, D3DSAMP_MAGFILTER, &magF);
        device->GetFVF(&fvf);
        IDirect3DBaseTexture9* oldTexture = nullptr;
        // Returns the texture with a reference added, which is released after it has been set
        // again.
        device->GetTexture(0, &oldTexture);

        device->BeginScene();
        // Clears the whole target, not just the picture's rectangle, so the bars around a fitted
        // picture are black.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetTexture(0, texture);
        // Takes the texture's colour alone, since the vertices carry no colour to blend it with.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();

        device->SetTexture(0, oldTexture);
        if (oldTexture) oldTexture->Release();
        device->SetFVF(fvf);
        device->SetTextureStageState(0, D3DTSS_COLOROP, op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, arg);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, minF);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, magF);
        for (int i = 0; i < 6; ++i)
            device->SetRenderState(states[i], saved[i]);
        // Counts successful presents only. Repaints count too, and a frame replaced before it was
        // shown does not, so this number and g_decoded can differ either way.
        if (SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr))) ++g_presented;
    }

    ULONG refs = 1;
    std::unique_ptr<dshow::MovieDecoder> decoder;
    // Holds a counted reference, taken in AddFilter and given back in DropVmr.
    Vmr9* vmr = nullptr;
    FILTER_STATE state = State_Stopped;
    double position = 0; // seconds, at the last halt or seek
    DWORD runTick = 0;
    UINT_PTR timer = 0;
    bool completed = false;
    // Latest end time among the frames taken so far, in seconds; EndTime uses it.
    double lastFrameEnd = 0;
    std::deque<Event> events;
    HWND notifyWindow = nullptr;
    UINT notifyMessage = 0;
    LONG_PTR notifyData = 0;
    LONG noNotify = 0;
    // Video window
    HWND owner = nullptr;
    HWND drain = nullptr;
    LONG windowStyle = 0;
    bool visible = true;
    bool fullScreen = false;
    bool cursorHidden = false;
    RECT windowPos{};
    // Pictures
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    // Newest frame, four bytes per pixel with rows packed tightly. Kept after drawing so that
    // Repaint has something to show.
    std::vector<uint8_t> picture;
    // True while the newest picture has not yet been copied into the texture.
    bool pictureDirty = false;
    // Sound
    IDirectSound8* dsound = nullptr;
    IDirectSoundBuffer* sound = nullptr;
    DWORD bufferBytes = 0;
    WORD blockAlign = 1;
    // Bytes since the last ResetAudio, not offsets; the place in the buffer is the remainder by
    // bufferBytes. While sound is fed, played <= written <= played + bufferBytes holds.
    uint64_t written = 0;
    uint64_t played = 0;
    DWORD lastPlay = 0;
    LONG volume = 0;
    LONG balance = 0;
};

HRESULT Vmr9::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = graph ? graph->State() : State_Stopped;
    return S_OK;
}

HRESULT Vmr9::GetNativeVideoSize(LONG* w, LONG* h, LONG* aw, LONG* ah) {
    if (mode != VMR9Mode_Windowless) return VFW_E_WRONG_STATE;
    if (!graph || !graph->HasVideo()) return VFW_E_NOT_CONNECTED;
    if (w) *w = graph->VideoWidth();
    if (h) *h = graph->VideoHeight();
    // The aspect sizes repeat the pixel sizes, so pixels are treated as square. Each output may be
    // null if the caller doesn't want it.
    if (aw) *aw = graph->VideoWidth();
    if (ah) *ah = graph->VideoHeight();
    return S_OK;
}

HRESULT Vmr9::SetVideoPosition(const RECT* s, const RECT* d) {
    if (mode != VMR9Mode_Windowless) return VFW_E_WRONG_STATE;
    if (!s && !d) return E_POINTER;
    if (s) {
        // The source must have an area and, once a movie is known, lie inside it: for 640x480, a
        // right edge of 641 is refused. The destination may be empty and may reach outside the
        // window.
        if (s->left < 0 || s->top < 0 || s->right <= s->left || s->bottom <= s->top) return E_INVALIDARG;
        if (graph && graph->HasVideo() &&
            (s->right > graph->VideoWidth() || s->bottom > graph->VideoHeight()))
            return E_INVALIDARG;
        source = *s;
    }
    if (d) {
        if (d->right < d->left || d->bottom < d->top) return E_INVALIDARG;
        dest = *d;
    }
    positioned = true;
    if (graph) graph->Repaint();
    return S_OK;
}

HRESULT Vmr9::RepaintVideo(HWND, HDC__*) {
    if (mode != VMR9Mode_Windowless) return VFW_E_WRONG_STATE;
    if (graph) graph->Repaint();
    return S_OK;
}

} // namespace

// Knows two classes and builds them directly. Aggregation and contexts without the in-process flag
// are refused before anything is created.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    IUnknown* made = nullptr;
    if (IsEqualGUID(clsid, CLSID_FilterGraph))
        made = static_cast<IGraphBuilder*>(new FilterGraph());
    else if (IsEqualGUID(clsid, CLSID_VideoMixingRenderer9))
        made = static_cast<IBaseFilter*>(new Vmr9());
    else
        return REGDB_E_CLASSNOTREG;
    // The new object starts with one reference and QueryInterface adds the caller's. Releasing the
    // first leaves the caller as sole owner or, if the interface was refused, destroys the object.
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideLength) {
    if (!text || wideLength < 0 || (wideLength > 0 && !wide)) return 0;
    // A negative length means text ending in a NUL, and that NUL is converted and counted as well.
    // With an explicit length only those bytes are used, and the result gets no terminator of its
    // own.
    std::string bytes = length < 0 ? std::string(text, std::strlen(text) + 1) : std::string(text, length);
    if (codePage != 65001 && codePage != CP_ACP && codePage != 936) return 0;
    std::string utf8;
    if (codePage == 65001) {
        utf8 = bytes;
    } else {
        // The conversion stops at a NUL, so convert piecewise around them.
        size_t start = 0;
        // The test includes the end so that text ending in a NUL finishes cleanly. For 'A' and a
        // NUL, the first round converts 'A', adds the NUL and sets start to 2; the second finds no
        // more, converts an empty piece and leaves.
        while (start <= bytes.size()) {
            const size_t end = bytes.find('\0', start);
            const size_t stop = end == std::string::npos ? bytes.size() : end;
            utf8 += platwin::Cp936ToUtf8(bytes.substr(start, stop - start).c_str());
            if (end == std::string::npos) break;
            utf8 += '\0';
            start = end + 1;
        }
    }
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t n = 1;
        // The first byte gives the length of the sequence and the top bits. E4 B8 AD starts with
        // 4, then becomes 0x138 and finally 0x4E2D as six bits are added from each following byte.
        if (c >= 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            n = 2;
            cp = c & 0x1F;
        }
        // A sequence cut off at the end of the text fails the whole call, and nothing has been
        // written to the output by then.
        if (i + n > utf8.size()) return 0;
        for (size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF take two units: 0x1F600 less 0x10000 is 0xF600, which
            // splits into D83D and DE00. The sizes below count units, so such a character counts
            // twice.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    // A zero size asks how many units are needed. In the other case the output is written only if
    // all of it fits, so a short buffer gets 0 and stays untouched.
    if (wideLength == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(wideLength)) return 0;
    std::copy(out.begin(), out.end(), wide);
    return static_cast<int>(out.size());
}

// Gives the name of a listed result for messages, and null for the rest, S_OK included, so callers
// need a fallback. The cast is there because HRESULT is signed while the case values are unsigned.
const char* Plat_DshowResultName(HRESULT hr) {
    switch (static_cast<uint32_t>(hr)) {
    case 0x00040242u:
        return "VFW_S_PARTIAL_RENDER";
    case 0x80040200u:
        return "VFW_E_INVALIDMEDIATYPE";
    case 0x80040209u:
        return "VFW_E_NOT_CONNECTED";
    case 0x80040216u:
        return "VFW_E_NOT_FOUND";
    case 0x80040218u:
        return "VFW_E_CANNOT_RENDER";
    case 0x80040227u:
        return "VFW_E_WRONG_STATE";
    case 0x8004022Fu:
        return "VFW_E_INVALID_FILE_FORMAT";
    case 0x80040240u:
        return "VFW_E_UNKNOWN_FILE_TYPE";
    case 0x80040254u:
        return "VFW_E_NO_FULLSCREEN";
    case 0x80040256u:
        return "VFW_E_NO_AUDIO_HARDWARE";
    case 0x8004025Fu:
        return "VFW_E_NOT_IN_GRAPH";
    case 0x80040265u:
        return "VFW_E_UNSUPPORTED_STREAM";
    case 0x80070002u:
        return "ERROR_FILE_NOT_FOUND";
    case 0x80040154u:
        return "REGDB_E_CLASSNOTREG";
    case 0x80004004u:
        return "E_ABORT";
    case 0x8000FFFFu:
        return "E_UNEXPECTED";
    default:
        return nullptr;
    }
}

// Stores the pointer without taking a reference, so the device must stay alive while it is set
// here. Graphs that have already rendered a file keep the device they took then.
void Plat_DshowSetDevice(IDirect3DDevice9* device) {
    g_device = device;
}
IDirect3DDevice9* Plat_DshowGetDevice() {
    return g_device;
}
UINT Plat_DshowFramesPresented() {
    return g_presented;
}
UINT Plat_DshowFramesDecoded() {
    return g_decoded;
}
