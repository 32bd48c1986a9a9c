// The description a screen reader gets of the drawn controls: each layer kind as what it reads
// as, the focus, what the screens add, and the description following layers that come and go.
#include "engine/accessible.h"

#include "engine/button_layer.h"
#include "engine/edit_input_layer.h"
#include "engine/focus_order.h"
#include "engine/text_layer.h"
#include "engine_fixture.h"

namespace {

// Keeps a copy of each tree the engine publishes, so a test can check when a description was sent
// as well as what it held. Tests that care only about content call DescribeAccessible themselves.
class AccessibleTest : public EngineTest {
protected:
  void SetUp() override
  {
    EngineTest::SetUp();
    ResetAccessible();
    GetEngineHost().publishAccessible = [this](HWND, const AccessibleTree& t) { m_published.push_back(t); };
  }
  void TearDown() override
  {
    ResetAccessible();
    EngineTest::TearDown();
  }
  // Returns the layer with its own type so creation and placement can be chained; the frame holds
  // the layer from here on, and the tests do not delete it.
  template <class T> T* Add(T* layer, int x = 0, int y = 0)
  {
    m_frame->AddChild(layer, x, y);
    return layer;
  }
  // The description drops the ending 按钮 from the layer's name: 登录按钮 is read as 登录. The checks here
  // are EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  ButtonLayer* Button(const char* name, int command = 7)
  {
    auto* b = new ButtonLayer();
    EXPECT_TRUE(b->CreateFromAnimation(name, ANI_BUTTON, command, POINT{0, 0}, m_frame.get()));
    return Add(b, 10, 10);
  }
  EditInputLayer* Field(const char* name, int style, const char* text)
  {
    auto* f = new EditInputLayer();
    f->SetName(name);
    EXPECT_TRUE(f->Init(80, 16, 16, nullptr, 0xFFFFFFFF, 0xFF000000, 0xFF3366FF, m_frame.get(), style));
    Add(f, 20, 40);
    f->SetText(text);
    return f;
  }
  // Gives the first node with that name, or null. The pointer goes into the tree passed in, so
  // that tree must outlive it, and names should be unique within a test.
  static const AccessibleNode* Named(const AccessibleTree& t, const std::string& name)
  {
    for (const AccessibleNode& n : t.nodes)
      if (n.name == name)
        return &n;
    return nullptr;
  }
  std::vector<AccessibleTree> m_published;
};

TEST_F(AccessibleTest, EachLayerKindReadsAsItsRoleWithNameStateAndText)
{
  Button("登录按钮");
  ButtonLayer* close = Button("btn_Close");
  SetLayerAccessibleName(close, "关闭");
  auto* check = new CheckButtonLayer();
  ASSERT_TRUE(check->CreateFromAnimation("保存密码按钮", ANI_BUTTON, 13, POINT{0, 0}, m_frame.get()));
  Add(check);
  check->SetChecked(true);
  EditInputLayer* account = Field("账号输入框", 0, "ab中文");
  SetLayerAccessibleName(Field("密码输入框", EditInputLayer::STYLE_PASSWORD, "secret"), "密码");
  auto* label = new StaticTextLayer();
  label->SetName("信息");
  ASSERT_TRUE(label->CreateLabel(0, 0xFFFFFFFF, 0xFF000000, nullptr, 40, 0, m_frame.get()));
  // A label is read by its text, so the expected node is called 正在登录… and not 信息.
  label->SetText("正在登录…");
  Add(label, 5, 100);
  SetLayerAccessibleLive(label);
  auto* bar = new ProbeLayer("进度条", nullptr);
  ASSERT_TRUE(bar->Make(m_frame.get(), 0, 200, 50, 8, 0xFF00FF00));
  SetLayerAccessibleValue(bar, "下载进度", 40, 0, 100);
  auto* card = new ProbeLayer("用户详细资料", nullptr);
  ASSERT_TRUE(card->Make(m_frame.get(), 4, 118, 100, 64, 0xFF000000));
  // Each non-empty line becomes a node of its own, while the card's layer name yields none. The
  // empty second line gives no node but still takes up its row, so 奖牌：3 stays at row index 2.
  SetLayerAccessibleLines(card, {"小青", "", "奖牌：3"}, 70, 0, 16);
  SetFocusLayer(account);
  account->SelectAll();  // the caret at the end: four characters, six bytes
  // Buttons and the check box are focusable where Tab reaches them: this screen's order leaves
  // out its close button.
  SetFocusChain(m_frame.get(), [&] {
    std::vector<FocusStop> order;
    // The label goes into this order too, yet the table expects no ACC_FOCUSABLE on it: being a
    // stop is not enough for a layer that only shows text.
    for (BaseLayer* c : m_frame->Children())
      if (c != close)
        order.push_back(FocusStop{c, nullptr});
    return order;
  });

  const AccessibleTree t = DescribeAccessible(m_root.get());
  struct Case {
    const char* name;
    AccessibleRole role;
    const char* text;
    uint32_t states;
    uint32_t actions;
  } cases[] = {
      {"登录", AccessibleRole::PushButton, "", ACC_FOCUSABLE, 1u << ACC_ACTION_PRESS},
      {"关闭", AccessibleRole::PushButton, "", 0, 1u << ACC_ACTION_PRESS},
      {"保存密码", AccessibleRole::CheckBox, "", ACC_CHECKED | ACC_FOCUSABLE, 1u << ACC_ACTION_PRESS},
      {"账号输入框", AccessibleRole::Text, "ab中文", ACC_FOCUSABLE | ACC_FOCUSED, 1u << ACC_ACTION_FOCUS},
      {"密码", AccessibleRole::PasswordText, "******", ACC_FOCUSABLE, 1u << ACC_ACTION_FOCUS},
      {"正在登录…", AccessibleRole::Label, "正在登录…", ACC_LIVE, 0},
      {"下载进度", AccessibleRole::ProgressBar, "", 0, 0},
      {"小青", AccessibleRole::Label, "小青", 0, 0},
      {"奖牌：3", AccessibleRole::Label, "奖牌：3", 0, 0},
  };
  // The loop below looks up only the listed names, so this exact count is what catches an extra
  // node, such as one for the card's empty line.
  ASSERT_EQ(t.nodes.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AccessibleNode* n = Named(t, c.name);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, c.role);
    EXPECT_EQ(n->text, c.text);
    EXPECT_EQ(n->states, c.states);
    EXPECT_EQ(n->actions, c.actions);
  }
  EXPECT_EQ(Named(t, "账号输入框")->caret, 4);
  EXPECT_EQ(Named(t, "下载进度")->value, 40);
  // Rows are 16 pixels high, so row index 2 starts 2 * 16 = 32 below the card's top at 118, which
  // makes 150.
  EXPECT_EQ(Named(t, "奖牌：3")->bounds.top, 118 + 32) << "a line's place is its row in the picture";
  for (const AccessibleNode& n : t.nodes)
    EXPECT_EQ(n.text.find("secret"), std::string::npos) << "the password is in the description";
}

TEST_F(AccessibleTest, TheDescriptionFollowsLayersThatComeGoAndHideWithoutReusingIds)
{
  ButtonLayer* a = Button("甲按钮");
  Ticks(1);
  ASSERT_EQ(m_published.size(), 1u);
  const int idA = m_published.back().nodes.at(0).id;
  // Three more ticks with nothing changed must leave the count at one; publishing happens on
  // change, not on each tick.
  Ticks(3);
  EXPECT_EQ(m_published.size(), 1u) << "an unchanged window was described again";

  a->SetVisible(false);
  Ticks(1);
  EXPECT_TRUE(m_published.back().nodes.empty()) << "a hidden button is still read";
  a->SetVisible(true);
  Ticks(1);
  ASSERT_EQ(m_published.back().nodes.size(), 1u);
  // Hiding removes the node but not the layer's identity, so the id must survive the gap.
  EXPECT_EQ(m_published.back().nodes[0].id, idA) << "a button shown again is another control";

  // With true the layer is destroyed, unlike the hiding above, so its id must die with it.
  m_frame->RemoveChild(a, true);
  ButtonLayer* b = Button("乙按钮");  // may well take the freed layer's memory
  Ticks(1);
  ASSERT_EQ(m_published.back().nodes.size(), 1u);
  EXPECT_EQ(m_published.back().nodes[0].name, "乙");
  // The new button may sit at the old one's address, so an id tied to the address alone would fail
  // here.
  EXPECT_NE(m_published.back().nodes[0].id, idA) << "a new layer took a destroyed one's id";
  EXPECT_FALSE(DoAccessibleAction(m_root.get(), idA, ACC_ACTION_PRESS)) << "a destroyed button was pressed";
  (void)b;
}

TEST_F(AccessibleTest, PressClicksAButtonFocusMovesToAFieldAndAModalDisablesWhatIsBehindIt)
{
  std::vector<std::string> events;
  auto* parent = new ProbeLayer("父", &events);
  ASSERT_TRUE(parent->Make(m_frame.get(), 0, 0, 200, 200, 0xFF000000));
  auto* button = new ButtonLayer();
  ASSERT_TRUE(button->CreateFromAnimation("确定按钮", ANI_BUTTON, 42, POINT{0, 0}, parent));
  parent->AddChild(button, 5, 5);
  EditInputLayer* field = Field("账号输入框", 0, "");
  const AccessibleTree t = DescribeAccessible(m_root.get());
  const int buttonId = Named(t, "确定")->id, fieldId = Named(t, "账号输入框")->id;

  EXPECT_TRUE(DoAccessibleAction(m_root.get(), buttonId, ACC_ACTION_PRESS));
  // The press arrives as the parent's ordinary notification, with command 42 and the full layer
  // name 确定按钮, not the shortened name that is read out.
  EXPECT_EQ(events, std::vector<std::string>{"父.notify:确定按钮:42:0"});
  EXPECT_FALSE(DoAccessibleAction(m_root.get(), buttonId, ACC_ACTION_FOCUS)) << "not an action of a button";
  EXPECT_TRUE(DoAccessibleAction(m_root.get(), fieldId, ACC_ACTION_FOCUS));
  EXPECT_EQ(g_Engine.focus, field);

  auto* box = new ProbeLayer("对话框", nullptr);
  ASSERT_TRUE(box->Make(m_frame.get(), 50, 50, 60, 40, 0xFF808080));
  // Make has already put the box into the frame. It is taken out undestroyed so that the root can
  // show it as the modal layer, and the test then has to delete it.
  m_frame->RemoveChild(box, false);
  auto* message = new StaticTextLayer();
  message->SetName("消息");
  ASSERT_TRUE(message->CreateLabel(0, 0xFFFFFFFF, 0xFF000000, nullptr, 40, 0, box));
  message->SetText("验证通过！");
  box->AddChild(message, 4, 4);
  m_root->ShowModal(box, parent);
  // A fresh description is needed because the first tree is a snapshot from before the box opened.
  const AccessibleTree withBox = DescribeAccessible(m_root.get());
  EXPECT_TRUE(Named(withBox, "确定")->states & ACC_DISABLED);
  ASSERT_NE(Named(withBox, "验证通过！"), nullptr);
  // Nothing here marked the message as live; standing in the modal box is enough. The exact match
  // also shows that it is not disabled like the layers behind.
  EXPECT_EQ(Named(withBox, "验证通过！")->states, uint32_t(ACC_LIVE)) << "the box's message is not read out";
  // The earlier press is still recorded, so the list is emptied for the refused press to show that
  // it notified no one.
  events.clear();
  EXPECT_FALSE(DoAccessibleAction(m_root.get(), buttonId, ACC_ACTION_PRESS)) << "pressed behind the modal";
  EXPECT_TRUE(events.empty());
  // The box must leave the modal slot before it is deleted, or the root would be left holding a
  // freed layer.
  m_root->CloseModal();
  delete box;
}

}  // namespace
