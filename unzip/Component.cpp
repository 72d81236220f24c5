#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : OwnerComponent_(owner) {
  if (owner) owner->Owned_.push_back(this);
}

TComponent::~TComponent() {
  // Each owned component leaves the list as it is destroyed: destroy from the back.
  while (!Owned_.empty()) delete Owned_.back();
  if (OwnerComponent_) {
    auto& siblings = OwnerComponent_->Owned_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}
