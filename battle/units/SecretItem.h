// A hidden item on the board: an unseen pick-up shown by a glowing ground
// mark once the party senses it. Its mark's alpha follows a target (the
// rate while it is enabled and its drawing group is on, else 0) at 5 units
// per second. The rules layer is asked when it is made and told when it goes.
#pragma once

#include <cstdint>

#include "battle/core/BattleObjects.h"
#include "battle/core/SecretItemMark.h"
#include "battle/units/BattlePlace.h"

struct SECRETITEMREQUEST;

class BATTLESECRETITEM : public BTLPLACE<SECRETITEM> {
  public:
    // Throws std::runtime_error "Secret Item create cancel." when the rules
    // layer refuses the item.
    BATTLESECRETITEM(BATTLESYSTEM* battle, float radius, const SecretItemSpec& spec);
    ~BATTLESECRETITEM() override;

    // BTLOBJECT.
    int32_t GetKind() const override { return BTLOBJECT_SECRETITEM; }
    bool IsAlive() const override { return true; }
    bool IsDown() const override { return false; }
    float GetSizeInCells() override { return 0; }
    float GetSize() override { return 0; }
    float GetUpperLevel() override { return position.level + 0.05f; }
    float GetLowerLevel() override { return position.level; }
    float GetUpperHeight() override;
    float GetLowerHeight() override;
    void SetPosition(const FloatTriple& position, int32_t snapMode, bool force) override;

    // EVENTLISTENER.
    bool OnChannel1(const FRAMEMESSAGE* message) override { return Update(message); }
    void EnableGroupB(bool on) override;

    // SECRETITEM.
    const SecretItemSpec& GetSpec() const override { return item; }
    void SetEnabled(bool on) override;
    void SetSource(uint32_t color) override;
    void SetRate(float rate) override;
    float GetRate() const override { return item.rate; }
    void SetParam(int32_t index, int32_t value) override;

    void SetRadius(float radius);
    bool Update(const FRAMEMESSAGE* message);

    bool IsEnabled() const { return enabled; }
    bool IsRegistered() const { return registered; }
    float GetRadius() const { return radius; }
    float GetShownAlpha() const { return shownAlpha; }
    float GetTargetAlpha() const { return targetAlpha; }
    SECRETITEMMARK* GetMark() const { return mark.Get(); }

  private:
    void CreateMark();
    void UpdateTarget();

    SecretItemSpec item{};
    SECRETITEMMARKREF mark;
    bool registered = false;
    bool enabled = true;
    float radius;
    float shownAlpha = 0;
    float targetAlpha = 0;
};

// The rules layer's side of a hidden item: accepts it (1) and clears its
// rate, so that a new mark stays unseen until the rate is set; a null item
// is refused (0). Releasing needs nothing of the rules layer.
int BtlThinkInitializeSecretItem(SecretItemSpec* spec);
void BtlThinkReleaseSecretItem(const SecretItemSpec* spec);

// Which hidden items the party senses: every item asked about is answered
// with its own record and its discovery rate from the treasure sense of the
// party characters among the request's living units (BtlThinkUpdateSecret-
// ItemRates). 1; 0 without a request.
int BtlThinkCheckSecretItems(SECRETITEMREQUEST* request);
