// The password form (4092) of the "Set access password" command: the new password typed
// twice, accepted only while both entries agree; both empty remove the password, after a
// question when there is one.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "framework/forms/form.h"

class CXEditText;

// In: whether the target holds a password. Out: the password accepted (empty: none).
struct NewPasswordRecord : CObject {
  bool hadPassword = false;
  std::string password;
  ~NewPasswordRecord() override;
};

// 2 the new password, 4 its repeat, 5 show the passwords, 7 OK.
class CSetPwd : public CForm {
 public:
  static constexpr int16_t kForm = 4092;
  static constexpr int32_t kPasswordLimit = 15;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void After() override;
  void Dispose() override;

 private:
  bool EntriesAgree();
  NewPasswordRecord* record_ = nullptr;
};
