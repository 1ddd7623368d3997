// The CD audio and mixer calls on a platform without a CD drive.
#include <gtest/gtest.h>

#include <string>

#include "platform/mci/mci.h"
#include "platform/mci/mixer.h"

namespace {

// Pins down what the CD audio and mixer calls answer without a CD drive: no drive letter has a
// root, the cdaudio device does not open, and the mixer has one speakers destination fed by wave
// output alone. The tests share nothing and compare exact result codes. The mixer test is one
// sequence on a single handle, from opening it through its lines and controls to using it after
// the close.
TEST(MciTest, NoDriveRootIsACdDrive) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const char root[] = {letter, ':', '\\', '\0'};
        EXPECT_EQ(GetDriveTypeA(root), DRIVE_NO_ROOT_DIR) << root;
    }
}

TEST(MciTest, TheCdAudioDeviceCannotBeOpened) {
    MCI_OPEN_PARMSA open{};
    // A nonzero marker, so the check for 0 below proves that the failed open clears the id.
    open.wDeviceID = 77;
    open.lpstrDeviceType = "cdaudio";
    open.lpstrElementName = "d:\\";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_SHAREABLE | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                              reinterpret_cast<DWORD_PTR>(&open)),
              MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(open.wDeviceID, 0u);
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, 0), MCIERR_NULL_PARAMETER_BLOCK);

    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    MCI_PLAY_PARMS play{};
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    // Commands that take a parameter block get a real one, so a missing block cannot be the reason
    // for the error.
    const struct {
        UINT message;
        DWORD flags;
        DWORD_PTR param;
    } commands[] = {
        {MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)},
        {MCI_PLAY, MCI_FROM | MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)},
        {MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)},
        {MCI_STOP, 0, 0},
        {MCI_PAUSE, 0, 0},
        {MCI_CLOSE, 0, 0},
    };
    for (const auto& c : commands)
        EXPECT_EQ(mciSendCommandA(1, c.message, c.flags, c.param), MCIERR_INVALID_DEVICE_ID) << c.message;
    // Closing all devices succeeds even with none open, unlike closing the single id 1 above.
    EXPECT_EQ(mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, 0, 0), 0u);
    // The four values are track 3, minute 4, second 5 and frame 6, one byte each from the lowest
    // up.
    EXPECT_EQ(MCI_TMSF_SECOND(MCI_MAKE_TMSF(3, 4, 5, 6)), 5);
    EXPECT_EQ(MCI_TMSF_FRAME(MCI_MAKE_TMSF(3, 4, 5, 6)), 6);
}

TEST(MciTest, TheMixerHasSpeakersAndNoCompactDiscLine) {
    ASSERT_EQ(mixerGetNumDevs(), 1u);
    HMIXER mixer = nullptr;
    // With one device the valid index is 0, so 1 is already out of range.
    EXPECT_EQ(mixerOpen(&mixer, 1, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
    // The handle is passed as a generic object; MIXER_OBJECTF_HMIXER tells the calls to read it as
    // an open mixer and not as a device index.
    const auto object = reinterpret_cast<HMIXEROBJ>(mixer);

    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(mixer), &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Speakers");
    ASSERT_EQ(caps.cDestinations, 1u);

    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    // dwDestination is still 0 from the initialiser, which selects the only destination.
    ASSERT_EQ(mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION),
              MMSYSERR_NOERROR);
    EXPECT_EQ(line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    std::vector<DWORD> sources;
    // cConnections is the number of sources feeding the destination, so every index below it must
    // resolve.
    for (DWORD s = 0; s < line.cConnections; ++s) {
        MIXERLINEA source{};
        source.cbStruct = sizeof source;
        source.dwSource = s;
        ASSERT_EQ(mixerGetLineInfoA(object, &source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE),
                  MMSYSERR_NOERROR);
        sources.push_back(source.dwComponentType);
        MIXERCONTROLA control{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = source.dwLineID;
        controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof control;
        controls.pamxctrl = &control;
        // The request is complete and has room for one control, so the error means that the line
        // has no volume control.
        EXPECT_EQ(
            mixerGetLineControlsA(object, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
            MIXERR_INVALCONTROL);
    }
    // Comparing the whole list checks the number of sources as well as their type.
    EXPECT_EQ(sources, std::vector<DWORD>{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT});

    MIXERLINEA cd{};
    cd.cbStruct = sizeof cd;
    cd.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
    EXPECT_EQ(mixerGetLineInfoA(object, &cd, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MIXERR_INVALLINE);
    MIXERLINEA small{};
    // Eight bytes cannot hold a MIXERLINEA, so the size is refused before anything is filled in.
    small.cbStruct = 8;
    EXPECT_EQ(mixerGetLineInfoA(object, &small, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALPARAM);

    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.cChannels = 1;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MIXERR_INVALCONTROL);
    EXPECT_EQ(mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER), MIXERR_INVALCONTROL);

    EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerClose(mixer), MMSYSERR_INVALHANDLE);
    // line still carries its valid cbStruct from above, which leaves the closed handle as the
    // cause of the error.
    EXPECT_EQ(mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
}

} // namespace
