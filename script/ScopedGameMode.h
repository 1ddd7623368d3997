// Switches the current game mode for a while (a battle's length) and puts the
// old one back; an empty scope holds 9.
#pragma once

class ScopedGameMode {
  public:
    // Fails when the scope already holds a mode or when 9 is asked for.
    bool Enter(int mode);
    void Leave();
    int Saved() const { return saved; }

  private:
    int saved = 9;
};
