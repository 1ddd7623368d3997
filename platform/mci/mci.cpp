#include "platform/mci/mci.h"

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param) {
    (void)flags;
    switch (message) {
    case MCI_OPEN: {
        if (!param) return MCIERR_NULL_PARAMETER_BLOCK;
        // No device type is installed, "cdaudio" least of all.
        auto* open = reinterpret_cast<MCI_OPEN_PARMSA*>(param);
        open->wDeviceID = 0;
        return MCIERR_INVALID_DEVICE_NAME;
    }
    case MCI_CLOSE:
        // Closing every device succeeds when none is open.
        if (device == MCI_ALL_DEVICE_ID) return 0;
        return MCIERR_INVALID_DEVICE_ID;
    case MCI_PLAY:
    case MCI_STOP:
    case MCI_PAUSE:
    case MCI_SET:
    case MCI_STATUS:
        return MCIERR_INVALID_DEVICE_ID;
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
}
