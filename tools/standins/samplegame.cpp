// A sample game client: started by the lobby with the launch values, the server's address and
// the record's number.
#include "standin.h"

int main(int argc, char** argv)
{
  return RunStandIn("SampleGame", u8"示例游戏客户端：游戏由大厅启动，参数为登录值、服务器地址和编号。", argc, argv);
}
