// The create-character dialog: the form the account server asks for, and its own exchange with
// the account server.
#pragma once
#include "engine/static_layer.h"

namespace lobby {

class CreateNickNameFrameLayer : public StaticLayer {
public:
  bool Create(const char* name, BaseLayer* parent);
  // The form of a login reply with result 6: a whole addition-info message of length bytes.
  void ShowForm(const BYTE* packet, int length);
};

}  // namespace lobby
