// The self-service program launcher (StartHelpSelf in screens.h is its use by the commands).
#pragma once

namespace lobby {

// The brand the program is given: the two brands it knows stay, any other becomes "青游".
const char* SelfServiceBrand(const char* brand);
// Starts HelpSelf\QzUserHelpSelf.exe with "(mode) (brand) (account)" (an empty account: the
// login dialog's account field), unless the instance started last still runs. True when started;
// the player has been told otherwise.
bool StartSelfService(int mode, const char* brand, const char* account);

}  // namespace lobby
