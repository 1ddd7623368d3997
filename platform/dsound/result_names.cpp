// Names of the result codes that sound calls return, as the log shows them.
#include "platform/dsound/dsound.h"

// Returns string literals, so the pointer is never null, stays valid for good and must not be
// freed.
const char* Plat_DsoundResultName(HRESULT result) {
    switch (result) {
    case DS_OK:
        return "DS_OK";
    // This and DS_NO_VIRTUALIZATION are success codes although nonzero, so a name other than DS_OK
    // in the log does not by itself mean a failure.
    case S_FALSE:
        return "S_FALSE";
    case DS_NO_VIRTUALIZATION:
        return "DS_NO_VIRTUALIZATION";
    case DSERR_ALLOCATED:
        return "DSERR_ALLOCATED";
    case DSERR_CONTROLUNAVAIL:
        return "DSERR_CONTROLUNAVAIL";
    case DSERR_INVALIDPARAM:
        return "DSERR_INVALIDPARAM";
    case DSERR_INVALIDCALL:
        return "DSERR_INVALIDCALL";
    // Shares its value with the general E_FAIL, as several other DSERR codes do with COM's, so
    // such a result appears under its sound name. A second case for the COM name would not
    // compile.
    case DSERR_GENERIC:
        return "DSERR_GENERIC";
    case DSERR_PRIOLEVELNEEDED:
        return "DSERR_PRIOLEVELNEEDED";
    case DSERR_OUTOFMEMORY:
        return "DSERR_OUTOFMEMORY";
    case DSERR_BADFORMAT:
        return "DSERR_BADFORMAT";
    case DSERR_UNSUPPORTED:
        return "DSERR_UNSUPPORTED";
    case DSERR_NODRIVER:
        return "DSERR_NODRIVER";
    case DSERR_ALREADYINITIALIZED:
        return "DSERR_ALREADYINITIALIZED";
    case DSERR_NOAGGREGATION:
        return "DSERR_NOAGGREGATION";
    case DSERR_BUFFERLOST:
        return "DSERR_BUFFERLOST";
    case DSERR_OTHERAPPHASPRIO:
        return "DSERR_OTHERAPPHASPRIO";
    case DSERR_UNINITIALIZED:
        return "DSERR_UNINITIALIZED";
    case DSERR_NOINTERFACE:
        return "DSERR_NOINTERFACE";
    case DSERR_ACCESSDENIED:
        return "DSERR_ACCESSDENIED";
    case DSERR_BUFFERTOOSMALL:
        return "DSERR_BUFFERTOOSMALL";
    case DSERR_DS8_REQUIRED:
        return "DSERR_DS8_REQUIRED";
    case DSERR_SENDLOOP:
        return "DSERR_SENDLOOP";
    case DSERR_BADSENDBUFFERGUID:
        return "DSERR_BADSENDBUFFERGUID";
    case DSERR_FXUNAVAILABLE:
        return "DSERR_FXUNAVAILABLE";
    case DSERR_OBJECTNOTFOUND:
        return "DSERR_OBJECTNOTFOUND";
    case E_POINTER:
        return "E_POINTER";
    // The number is not part of the text; a caller that wants it in the log has to print it
    // alongside.
    default:
        return "Unknown";
    }
}
