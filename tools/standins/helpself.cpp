// The self-service program's stand-in: started with "(mode) (brand) (account)".
#include "standin.h"

int main(int argc, char** argv)
{
  return RunStandIn("QzUserHelpSelf", u8"自服务程序（替身）：参数为 (模式) (品牌) (账号)。", argc, argv);
}
