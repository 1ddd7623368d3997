/*
 * Passes movie queries and events to the two players, unless SeamTest.moviePlaying answers the
 * queries.
 */
#include "app/Seams.h"

#include "engine/app/App.h"
#include "engine/media/DSMovie.h"

SeamOverrides SeamTest{};

bool Seam_DSMovie_IsPlaying() {
    return SeamTest.moviePlaying ? SeamTest.moviePlaying() : DSMovie_IsPlaying() != 0;
}
bool Seam_DSMovie9_IsPlaying() {
    return SeamTest.moviePlaying ? false : DSMovie9_IsPlaying() != 0;
}
void Seam_DSMovie_OnEvent() {
    DSMovie_OnGraphNotify(MainWindow);
}
void Seam_DSMovie9_OnEvent() {
    DSMovie9_OnGraphNotify(MainWindow);
}
