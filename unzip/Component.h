#pragma once
// The owner-managed component: an owner given at construction destroys it with itself.
#include <vector>

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return OwnerComponent_; }

 private:
  TComponent* OwnerComponent_;
  std::vector<TComponent*> Owned_;
};
