// The builder's hand lists: what the word list does not say, or says
// otherwise than the mainland reads it. Tests read them too, to keep their
// own words apart from the words the table is built from.
#pragma once

namespace qzphon {

// The particles, their readings as particles and the weight of the words
// that must tell another reading after a character: one word where the
// list's words before them are content words of their own (草地 dì, 获得
// dé), more than one where they are mostly forms of the particle or of
// literary words (好了歌, 便了).
struct Particle {
  unsigned character;
  const char* reading;
  double before;
};
inline constexpr Particle kParticles[] = {
    {0x4E86, "le5", 1.5},   // 了
    {0x5730, "de5", 1.0},   // 地
    {0x5F97, "de5", 1.0},   // 得
    {0x7684, "de5", 1.5},   // 的
    {0x7740, "zhe5", 1.5},  // 着
};

// A reading that the character before (or after) tells.
struct GrammarCONTEXT {
  unsigned character;
  const char* reading;
  const char16_t* neighbours;
  bool after = false;  // the neighbours stand after the character
};
inline constexpr GrammarCONTEXT kGrammarContexts[] = {
    {0x5F97, "dei3", u"我你他她它您咱们"},                          // 得 "must" after a person
    {0x53EA, "zhi1", u"一两几三四五六七八九十百千万每这那哪半"},  // 只 the measure word
    {0x884C, "hang2", u"一两几三四五六七八九十百千万每这那哪半"},  // 行 a row, as a measure word
    {0x6559, "jiao1", u"我你他她它您咱", true},                     // 教 "teach" before a person
    {0x8584, "bao2", u"很太真更最超好挺极"},                        // 薄 "thin" after a degree word
};

// Readings that a phrase tells, two or three characters around the
// character where one neighbour does not: the particle 了 after a verb of
// getting (得了 alone reads dé liǎo as well: 了得, 不得了) and after 不了
// (吃不了了), 得 "must" after a person before 了解, 觉 as the measure of a
// sleep after a number (睡了一觉; 觉醒 after it is 醒 "wake"), 都 "all"
// after a person and before 会 with a verb or an adjective after it (都会好的;
// 都会 dū is a city), 背 "carry" before 着 but 背着手 bèi (hands behind the
// back), 背 bēi before 不动 and 不起 (cannot carry), 长 zhǎng "grow" before a
// result and 了 (长高了), 还 huán "give back" after a thing owed and before
// 了 (把书还了, 钱还了吗), 背 bēi before a thing carried (背孩子, 背书包;
// 背书 is bèi), 长 zhǎng "grow" before 着 after a person or a place (树上长着;
// 路还长着呢 is cháng) and in 长个子, 种 zhǒng "kind" after a pointing word or
// a number (这种花; 种花 is zhòng), 倒 dào "pour" before a cup or a drink,
// 着 the particle after a verb of wearing before 衣 (穿着衣服; 着衣 is
// zhuó) and after 穿 before a garment or a colour (穿着大衣; 穿着 alone is
// chuān zhuó, "attire"), 觉 jiào after 一大, 为 wèi "for" before 人民服务 and 大家服务 (为人
// is wéi), 场 chǎng as the measure of a match or a show (一场比赛, 一场电影)
// and cháng of rain, illness or war after a pointing word or a number (这场
// 雨, 两场病; 一场 alone reads cháng), 还 huán before a person and a thing
// (还你钱, 还他一本书), 着 zháo between a verb and 了 where it tells the
// verb reached its end (猜着了), 觉 jiào after 睡着 and 不着 (睡不着觉), 重
// chóng "again" before a verb and 一遍 or 一次 (重写一遍), 为 wèi after 因
// (因为下雨; 为下 alone is wéi), 倒 dào before rubbish or water, 干 gān
// "dry" after clothes or a towel before 了 (衣服干了; 干了 is gàn), 调 tiáo
// before 空调, 好 hào "be fond of" in 好吃懒做, 发 fā before 短信 (头发短 is
// fa), 还 hái "still" before 一直, 一样, 一起 (还一 alone is huán), 重 zhòng
// "heavily" in 重重地 (重重 alone is chóng), 星星 xīng xīng "tiny" in 星星点点
// and 星星之火 (the stars are xīng xing), 还 hái before 原谅 (还原 is huán:
// 他还原谅了我), 都 dōu after a time or a count (每天都, 孩子都; 天都 and
// 子都 alone are names), 调 diào where a word ending in 空 meets 调度 or
// 调查 (航空调度; 空调 alone is tiáo), 调 tiáo before a result or 一下 and a
// setting (调小一点, 调一下音量; 强调一下 is diào), 行长 háng after 行
// (银行行长), 发行业 xíng but 批发行业 háng, 倒 dào before 一 and a vessel
// or 出来, 称 chèn before a person's build, 空 kòng after a person before
// 出, 发 fā before leaflets, 弹 tán after 会 or 能, 干 gàn before 活 and gān
// of clothes already dry, 看 kān before 孩子 (看孩子们 kàn), 背 bēi before
// 回, 数数 shǔ shǔ before what is counted, 乐得 de before how one laughs.
// A '*' in the phrase stands for each
// of the slot's characters in turn; `at` is the character's place in the
// phrase. With `words`, a word of the list that begins with the character
// reads it by its own reading after the phrase (after a person 得 may be
// děi "must": 你得了解 liǎo jiě; after 获得 了 is the particle: 获得了解放).
struct PhraseCONTEXT {
  const char16_t* phrase;
  unsigned at;
  const char* reading;
  const char16_t* slot = u"";
  bool words = false;
};
inline constexpr PhraseCONTEXT kPhraseContexts[] = {
    {u"*得了", 2, "le5", u"我你他她它们", true},
    {u"*得了", 2, "le5", u"获取赢夺博争求赚征"},
    {u"*得了解", 1, "dei3", u"我你他她它们"},
    {u"*觉", 1, "jiao4", u"一两几三四五六七八九十半"},
    {u"一觉醒", 1, "jiao4"},
    {u"背着手", 0, "bei4"},
    {u"背着手", 1, "zhe5"},
    {u"背着", 0, "bei1"},
    {u"不了了", 2, "le5"},
    {u"*都", 1, "dou1", u"我你他她它们家也又还就全谁"},
    {u"都会*", 0, "dou1", u"好来去有是在做说想变成让给被把能要用很更越"},
    {u"个好觉", 2, "jiao4"},
    {u"睡个觉", 2, "jiao4"},
    {u"长*了", 0, "zhang3", u"高胖壮矮"},
    {u"背不*", 0, "bei1", u"动起"},
    {u"*还了", 1, "huan2", u"书钱债账款"},
    {u"背*", 0, "bei1", u"孩娃篓筐柴行"},
    {u"背书包", 0, "bei1"},
    {u"*长着", 1, "zhang3", u"上里他她它我你"},
    {u"长个子", 0, "zhang3"},
    {u"*种", 1, "zhong3", u"这那哪每各某此几两"},
    {u"倒*", 0, "dao4", u"杯碗茶酒"},
    {u"倒了一*", 0, "dao4", u"杯碗"},
    {u"*着衣", 1, "zhe5", u"穿披"},
    {u"穿着*", 1, "zhe5", u"大裙鞋外毛西校一件新旧红白黑"},
    {u"*大觉", 2, "jiao4", u"一个"},
    {u"为人民服", 0, "wei4"},
    {u"为大家服", 0, "wei4"},
    {u"场比赛", 0, "chang3"},
    {u"场球赛", 0, "chang3"},
    {u"场电影", 0, "chang3"},
    {u"场演出", 0, "chang3"},
    {u"场表演", 0, "chang3"},
    {u"场音乐", 0, "chang3"},
    {u"场考试", 0, "chang3"},
    {u"场足球", 0, "chang3"},
    {u"场篮球", 0, "chang3"},
    {u"场戏", 0, "chang3"},
    {u"这场*", 1, "chang2", u"雨雪病梦战风灾误火"},
    {u"那场*", 1, "chang2", u"雨雪病梦战风灾误火"},
    {u"两场*", 1, "chang2", u"雨雪病梦战风灾误火"},
    {u"几场*", 1, "chang2", u"雨雪病梦战风灾误火"},
    {u"还*钱", 0, "huan2", u"你我他她"},
    {u"还*书", 0, "huan2", u"你他她"},
    {u"还*一", 0, "huan2", u"你我他她"},
    {u"还*东", 0, "huan2", u"你我他她"},
    {u"还*手", 0, "huan2", u"你我他她"},
    {u"还*个", 0, "huan2", u"你我他她"},
    {u"*着了", 1, "zhao2", u"猜买借碰逮捉"},
    {u"*着觉", 2, "jiao4", u"不睡"},
    {u"重*一遍", 0, "chong2", u"写做画唱读说算考抄"},
    {u"重*一次", 0, "chong2", u"写做画唱读说算考抄"},
    {u"因为", 1, "wei4"},
    {u"倒*", 0, "dao4", u"垃水"},
    {u"*干了", 1, "gan1", u"服巾"},
    {u"调空调", 0, "tiao2"},
    {u"好吃懒", 0, "hao4"},
    {u"发短信", 0, "fa1"},
    {u"还一*", 0, "hai2", u"直样起定般"},
    {u"重重地", 0, "zhong4"},
    {u"重重地", 1, "zhong4"},
    {u"星星点", 1, "xing1"},
    {u"星星之", 1, "xing1"},
    {u"还原谅", 0, "hai2"},
    {u"*都", 1, "dou1", u"年月周次些样人"},
    {u"*天都", 2, "dou1", u"每天今明昨整当白几两"},
    {u"*子都", 2, "dou1", u"孩日样儿妻房本"},
    {u"*空调度", 2, "diao4", u"航高太天上领时"},
    {u"*空调查", 2, "diao4", u"航高太天上领时"},
    {u"*空调动", 2, "diao4", u"航高太天上领时"},
    {u"调*一点", 0, "tiao2", u"小大高低亮暗慢快"},
    {u"调*点", 0, "tiao2", u"小大高低亮暗慢快"},
    {u"调*些", 0, "tiao2", u"小大高低亮暗慢快"},
    {u"调*了", 0, "tiao2", u"小大高低亮暗慢快"},
    {u"调一下*", 0, "tiao2", u"音声温亮座频"},
    {u"调咖啡", 0, "tiao2"},
    {u"行行长", 1, "hang2"},
    {u"批发行业", 2, "hang2"},
    {u"发行业", 1, "xing2"},
    {u"倒一*", 0, "dao4", u"杯碗盆壶瓶勺"},
    {u"倒*来", 0, "dao4", u"出进"},
    {u"倒*去", 0, "dao4", u"出进"},
    {u"称*的身", 0, "chen4", u"他她你我"},
    {u"称*的心", 0, "chen4", u"他她你我"},
    {u"*空出", 1, "kong4", u"我你他她们"},
    {u"空出来", 0, "kong4"},
    {u"发宣传", 0, "fa1"},
    {u"发传单", 0, "fa1"},
    {u"*弹", 1, "tan2", u"会能"},
    {u"弹乐器", 0, "tan2"},
    {u"*干活", 1, "gan4", u"里家地田"},
    {u"*已经干", 3, "gan1", u"服巾"},
    {u"*都干", 2, "gan1", u"服巾"},
    {u"看孩子们", 0, "kan4"},
    {u"看孩子", 0, "kan1"},
    {u"背回*", 0, "bei1", u"家去来"},
    {u"数数*", 0, "shu3", u"这那看有你我他她钱人"},
    {u"数数*", 1, "shu3", u"这那看有你我他她钱人"},
    {u"乐得*", 1, "de5", u"合直跳笑"},
};

// Words that stand first in a clause (都 dōu "all"): a neighbour after them
// tells another reading only where a whole word of the list says so (都市
// dū), since a clause may begin with them before any word (都来了).
inline constexpr unsigned kClauseFirst[] = {
    0x90FD,  // 都
};
// Characters where a word that ends with them meets a word that begins with
// them and reads them otherwise: the word that starts first is read (据称情况
// chēng, not 称情 chèn; 体重新高 zhòng; 执行情况 xíng; 遗传记忆 chuán; 欢乐队伍
// lè; 颠倒是非 dǎo; 天空白云 kōng; 房间隔音 jiān; 效率领先 lǜ; 协调动作 tiáo).
// Not every character reads so: 好 and 处 begin the later word after a
// modifier more often than they end a word (他还好奇 hào, 这事好处理 chǔ).
inline constexpr char16_t kEarlierWordFirst[] = u"称重行传乐倒空间率调";

// Particles that end a clause.
inline constexpr char16_t kClauseEnds[] = u"了吗吧呢啦过";

// Suffixes of nouns and particles, read in the neutral tone (桌子, 石头, 我们,
// 干了): a word they end is never doubled as AABB the way 老实 is (老老实实).
inline constexpr char16_t kUndoubledEnds[] = u"子头们么儿了着的地得吗吧呢啊";

// Characters whose usual reading on the mainland is not the one the word
// list weighs most or its words' neighbours tell: 血 reads xuè in words (the
// list reads many xiě, as Taiwan does); 尽 stands for 盡 jìn as well as for
// 儘 jǐn, and 盡 is the common one. Only the list's whole words read them
// otherwise.
struct UsualREADING {
  unsigned character;
  const char* reading;
};
inline constexpr UsualREADING kMainlandUsual[] = {
    {0x8840, "xue4"},  // 血
    {0x5C3D, "jin4"},  // 尽
};

// Readings the current standard dictionary leaves out beside another tone of
// the same syllable that the mainland still reads in some words: the particle
// 夫 fú (且夫, 若夫), 王 wàng "to rule", 雨 yù "to fall" (天雨粟), 唯唯 wěi
// wěi, 了望 liào, 哗喇喇 lā, 浮沤 ōu, 锋镝 dí, 欺谩 mán, 毂辘 gū, 趋跄
// qiāng, 抡元 lún, 沮洳 jù, 谯呵 qiào, 雅片 yā, 徼幸 jiǎo, 渔父 fǔ, 甚么
// shén, 仔肩 zī, 伍员 yún, 倥侗 kōng, 呕气 òu, 嘀嗒 dī, 委蛇 wēi, 吊膀子
// bàng, 树行子 hàng, 榜笞 bàng, 殷其雷 yǐn, 自各儿 gě, 萹豆 biǎn, 虺隤 huī,
// 跳踉 liáng, 逗遛 liú, 拗花 ǎo, 白镪 qiǎng, 叫化子 huā, 渐染 jiān, 混球儿
// hún, 锯 jū (锔), 刬 chǎn (铲), 嚄唶 huò, 杠 gāng (a flagpole). Other
// readings the current dictionary gives in another tone read in that tone.
inline constexpr UsualREADING kEarlierTonesKept[] = {
    {0x592B, "fu2"},   {0x738B, "wang4"}, {0x96E8, "yu4"},  {0x552F, "wei3"},   {0x4E86, "liao4"}, {0x5587, "la1"},
    {0x6CA4, "ou1"},   {0x955D, "di2"},   {0x8C29, "man2"}, {0x6BC2, "gu1"},    {0x8DC4, "qiang1"}, {0x62A1, "lun2"},
    {0x6CAE, "ju4"},   {0x8C2F, "qiao4"}, {0x96C5, "ya1"},  {0x5FBC, "jiao3"},  {0x7236, "fu3"},   {0x751A, "shen2"},
    {0x4ED4, "zi1"},   {0x5458, "yun2"},  {0x5025, "kong1"}, {0x5455, "ou4"},   {0x5600, "di1"},   {0x59D4, "wei1"},
    {0x8180, "bang4"}, {0x884C, "hang4"}, {0x699C, "bang4"}, {0x6BB7, "yin3"},  {0x5404, "ge3"},   {0x8439, "bian3"},
    {0x867A, "hui1"},  {0x8E09, "liang2"}, {0x905B, "liu2"}, {0x62D7, "ao3"},   {0x956A, "qiang3"}, {0x5316, "hua1"},
    {0x6E10, "jian1"}, {0x6DF7, "hun2"},  {0x952F, "ju1"},  {0x522C, "chan3"},  {0x5684, "huo4"},  {0x6760, "gang1"},
};

// Words the mainland reads otherwise than the word list, or that it does not
// name, with their readings in the standard dictionary: the list reads as
// Taiwan does where the modern dictionary gives both readings (着急 zhāo,
// 挑战 tiāo, 血液 xiě, 宁可 níng), gives some words two readings without
// saying which is the usual one (似的, 着凉, 大夫, 种子; a doubled verb
// beside a rare reading of its own: 看看 kàn kan, not kān kān), and lacks some
// common words (还款, 船只, 系鞋带).
struct MainlandWORD {
  const char16_t* word;
  const char* readings;
};
inline constexpr MainlandWORD kMainlandWords[] = {
    {u"着急", "zhao2 ji2"},  {u"着凉", "zhao2 liang2"}, {u"睡着", "shui4 zhao2"}, {u"着迷", "zhao2 mi2"},
    {u"着慌", "zhao2 huang1"}, {u"着想", "zhuo2 xiang3"}, {u"着手", "zhuo2 shou3"}, {u"着重", "zhuo2 zhong4"},
    {u"衣着", "yi1 zhuo2"},  {u"宁可", "ning4 ke3"},    {u"宁愿", "ning4 yuan4"},  {u"宁肯", "ning4 ken3"},
    {u"似的", "shi4 de5"},   {u"似乎", "si4 hu1"},      {u"类似", "lei4 si4"},     {u"还款", "huan2 kuan3"},
    {u"还钱", "huan2 qian2"}, {u"还清", "huan2 qing1"}, {u"船只", "chuan2 zhi1"},  {u"舰只", "jian4 zhi1"},
    {u"系鞋带", "ji4 xie2 dai4"}, {u"系领带", "ji4 ling3 dai4"}, {u"系紧", "ji4 jin3"}, {u"说服", "shuo1 fu2"},
    {u"挑战", "tiao3 zhan4"}, {u"挑衅", "tiao3 xin4"},  {u"挑拨", "tiao3 bo1"},    {u"血液", "xue4 ye4"},
    {u"血管", "xue4 guan3"}, {u"血压", "xue4 ya1"},     {u"晕车", "yun4 che1"},    {u"晕船", "yun4 chuan2"},
    {u"钻石", "zuan4 shi2"}, {u"钻头", "zuan4 tou2"},   {u"琢磨", "zuo2 mo5"},     {u"主角", "zhu3 jue2"},
    {u"配角", "pei4 jue2"},  {u"称呼", "cheng1 hu5"},   {u"恶心", "e3 xin5"},      {u"和尚", "he2 shang5"},
    {u"咳嗽", "ke2 sou5"},   {u"大夫", "dai4 fu5"},     {u"种子", "zhong3 zi5"},   {u"骨头", "gu3 tou5"},
    {u"划船", "hua2 chuan2"},
    // Doubled nouns of kin and the like and verbs doubled to try a thing,
    // with the neutral tone the dictionary gives their second syllable (the
    // list reads 星星 xīng xīng beside xīng xing and 泡泡 pào pào only).
    {u"妈妈", "ma1 ma5"}, {u"爸爸", "ba4 ba5"}, {u"哥哥", "ge1 ge5"}, {u"姐姐", "jie3 jie5"},
    {u"弟弟", "di4 di5"}, {u"妹妹", "mei4 mei5"}, {u"奶奶", "nai3 nai5"}, {u"爷爷", "ye2 ye5"},
    {u"叔叔", "shu1 shu5"}, {u"舅舅", "jiu4 jiu5"}, {u"姑姑", "gu1 gu5"}, {u"伯伯", "bo2 bo5"},
    {u"婆婆", "po2 po5"}, {u"公公", "gong1 gong5"}, {u"姥姥", "lao3 lao5"}, {u"太太", "tai4 tai5"},
    {u"娃娃", "wa2 wa5"}, {u"猩猩", "xing1 xing5"}, {u"谢谢", "xie4 xie5"}, {u"星星", "xing1 xing5"},
    {u"泡泡", "pao4 pao5"}, {u"想想", "xiang3 xiang5"}, {u"试试", "shi4 shi5"}, {u"婶婶", "shen3 shen5"},
    {u"嫂嫂", "sao3 sao5"}, {u"爹爹", "die1 die5"}, {u"娘娘", "niang2 niang5"}, {u"宝宝", "bao3 bao5"},
    {u"妞妞", "niu1 niu5"}, {u"格格", "ge2 ge5"}, {u"头头", "tou2 tou5"}, {u"兜兜", "dou1 dou5"},
    {u"饽饽", "bo1 bo5"}, {u"馍馍", "mo2 mo5"}, {u"蝈蝈", "guo1 guo5"}, {u"蛐蛐", "qu1 qu5"},
    {u"痒痒", "yang3 yang5"}, {u"叨叨", "dao1 dao5"}, {u"嚷嚷", "rang1 rang5"}, {u"吵吵", "chao1 chao5"},
    {u"囔囔", "nang1 nang5"},
    // Words whose neutral tone the list lacks or gives where the dictionary
    // does not (休息 xiū xi, 眼睛 yǎn jing; 小心 xiǎo xīn, 传给 chuán gěi).
    {u"休息", "xiu1 xi5"}, {u"眼睛", "yan3 jing5"}, {u"小心", "xiao3 xin1"}, {u"传给", "chuan2 gei3"},
    // Common words over characters of several readings, as the dictionary
    // reads them: the list lacks many (关卡 guān qiǎ, 星宿 xiù) and reads some
    // as Taiwan does or by another of their readings (流血 xuè, 相称 chèn, 起哄
    // hòng, 供认 gòng), or gives a neutral tone the mainland does not (几个,
    // 任务, 能干, 胡同).
    {u"几个", "ji3 ge4"}, {u"任务", "ren4 wu4"}, {u"能干", "neng2 gan4"}, {u"胡同", "hu2 tong4"}, {u"关卡", "guan1 qia3"},
    {u"哨卡", "shao4 qia3"}, {u"卡壳", "qia3 ke2"}, {u"卡脖子", "qia3 bo2 zi5"}, {u"流血", "liu2 xue4"},
    {u"鲜血", "xian1 xue4"}, {u"血统", "xue4 tong3"}, {u"血型", "xue4 xing2"}, {u"心血", "xin1 xue4"},
    {u"血汗", "xue4 han4"}, {u"血脉", "xue4 mai4"}, {u"血腥", "xue4 xing1"}, {u"血缘", "xue4 yuan2"},
    {u"贫血", "pin2 xue4"}, {u"献血", "xian4 xue4"}, {u"血肉", "xue4 rou4"}, {u"热血", "re4 xue4"},
    {u"冷血", "leng3 xue4"}, {u"血红", "xue4 hong2"}, {u"血迹", "xue4 ji4"}, {u"血泊", "xue4 po1"},
    {u"血淋淋", "xie3 lin2 lin2"}, {u"星宿", "xing1 xiu4"}, {u"住宿", "zhu4 su4"}, {u"宿舍", "su4 she4"},
    {u"宿命", "su4 ming4"}, {u"归宿", "gui1 su4"}, {u"相称", "xiang1 chen4"}, {u"对称", "dui4 chen4"},
    {u"匀称", "yun2 chen4"}, {u"称心", "chen4 xin1"}, {u"称职", "chen4 zhi2"}, {u"称号", "cheng1 hao4"},
    {u"称赞", "cheng1 zan4"}, {u"名称", "ming2 cheng1"}, {u"起哄", "qi3 hong4"}, {u"哄抢", "hong1 qiang3"},
    {u"哄笑", "hong1 xiao4"}, {u"哄骗", "hong3 pian4"}, {u"供认", "gong4 ren4"}, {u"口供", "kou3 gong4"},
    {u"供品", "gong4 pin3"}, {u"供奉", "gong4 feng4"}, {u"供词", "gong4 ci2"}, {u"招供", "zhao1 gong4"},
    {u"供职", "gong4 zhi2"}, {u"供桌", "gong4 zhuo1"}, {u"供应", "gong1 ying4"}, {u"提供", "ti2 gong1"},
    {u"供给", "gong1 ji3"}, {u"供销", "gong1 xiao1"}, {u"供求", "gong1 qiu2"}, {u"扎实", "zha1 shi5"},
    {u"扎针", "zha1 zhen1"}, {u"挣扎", "zheng1 zha2"}, {u"扎根", "zha1 gen1"}, {u"驻扎", "zhu4 zha1"},
    {u"扎营", "zha1 ying2"}, {u"包扎", "bao1 za1"}, {u"困难", "kun4 nan5"}, {u"难民", "nan4 min2"},
    {u"灾难", "zai1 nan4"}, {u"遇难", "yu4 nan4"}, {u"患难", "huan4 nan4"}, {u"责难", "ze2 nan4"}, {u"避难", "bi4 nan4"},
    {u"苦难", "ku3 nan4"}, {u"空难", "kong1 nan4"}, {u"刁难", "diao1 nan4"}, {u"为难", "wei2 nan2"},
    {u"结实", "jie1 shi5"}, {u"踏实", "ta1 shi5"}, {u"老实", "lao3 shi5"}, {u"厚实", "hou4 shi5"},
    {u"便当", "bian4 dang5"}, {u"上当", "shang4 dang4"}, {u"当铺", "dang4 pu4"}, {u"典当", "dian3 dang4"},
    {u"妥当", "tuo3 dang4"}, {u"恰当", "qia4 dang4"}, {u"适当", "shi4 dang4"}, {u"当作", "dang4 zuo4"},
    {u"当做", "dang4 zuo4"}, {u"当成", "dang4 cheng2"}, {u"稳当", "wen3 dang5"}, {u"勾当", "gou4 dang5"},
    {u"当真", "dang4 zhen1"}, {u"相当", "xiang1 dang1"}, {u"便宜", "pian2 yi5"}, {u"方便", "fang1 bian4"},
    {u"便利", "bian4 li4"}, {u"大便", "da4 bian4"}, {u"便条", "bian4 tiao2"}, {u"便衣", "bian4 yi1"},
    {u"顺便", "shun4 bian4"}, {u"差别", "cha1 bie2"}, {u"差错", "cha1 cuo4"}, {u"出差", "chu1 chai1"},
    {u"差事", "chai1 shi5"}, {u"差劲", "cha4 jin4"}, {u"偏差", "pian1 cha1"}, {u"差距", "cha1 ju4"},
    {u"差异", "cha1 yi4"}, {u"误差", "wu4 cha1"}, {u"参差", "cen1 ci1"}, {u"爱好", "ai4 hao4"}, {u"好奇", "hao4 qi2"},
    {u"好客", "hao4 ke4"}, {u"嗜好", "shi4 hao4"}, {u"睡觉", "shui4 jiao4"}, {u"午觉", "wu3 jiao4"},
    {u"数落", "shu3 luo5"}, {u"数学", "shu4 xue2"}, {u"调查", "diao4 cha2"}, {u"调动", "diao4 dong4"},
    {u"声调", "sheng1 diao4"}, {u"调整", "tiao2 zheng3"}, {u"调皮", "tiao2 pi2"}, {u"空调", "kong1 tiao2"},
    {u"强调", "qiang2 diao4"}, {u"单调", "dan1 diao4"}, {u"调解", "tiao2 jie3"}, {u"传记", "zhuan4 ji4"},
    {u"自传", "zi4 zhuan4"}, {u"转动", "zhuan4 dong4"}, {u"转身", "zhuan3 shen1"}, {u"旋转", "xuan2 zhuan3"},
    {u"倒车", "dao4 che1"}, {u"倒霉", "dao3 mei2"}, {u"摔倒", "shuai1 dao3"}, {u"倒退", "dao4 tui4"},
    {u"倒影", "dao4 ying3"}, {u"倒闭", "dao3 bi4"}, {u"倒塌", "dao3 ta1"}, {u"颠倒", "dian1 dao3"},
    {u"模样", "mu2 yang4"}, {u"模板", "mu2 ban3"}, {u"模具", "mu2 ju4"}, {u"模范", "mo2 fan4"}, {u"模仿", "mo2 fang3"},
    {u"规模", "gui1 mo2"}, {u"模型", "mo2 xing2"}, {u"薄荷", "bo4 he5"}, {u"薄弱", "bo2 ruo4"}, {u"单薄", "dan1 bo2"},
    {u"薄饼", "bao2 bing3"}, {u"刻薄", "ke4 bo2"}, {u"剥削", "bo1 xue1"}, {u"剥夺", "bo1 duo2"}, {u"削弱", "xue1 ruo4"},
    {u"削减", "xue1 jian3"}, {u"塞车", "sai1 che1"}, {u"堵塞", "du3 se4"}, {u"闭塞", "bi4 se4"}, {u"边塞", "bian1 sai4"},
    {u"要塞", "yao4 sai4"}, {u"阻塞", "zu3 se4"}, {u"给予", "ji3 yu3"}, {u"补给", "bu3 ji3"}, {u"自给", "zi4 ji3"},
    {u"落后", "luo4 hou4"}, {u"落枕", "lao4 zhen3"}, {u"露面", "lou4 mian4"}, {u"露馅", "lou4 xian4"},
    {u"暴露", "bao4 lu4"}, {u"露天", "lu4 tian1"}, {u"揭露", "jie1 lu4"}, {u"勉强", "mian3 qiang3"},
    {u"倔强", "jue2 jiang4"}, {u"强迫", "qiang3 po4"}, {u"牵强", "qian1 qiang3"}, {u"强求", "qiang3 qiu2"},
    {u"反省", "fan3 xing3"}, {u"省份", "sheng3 fen4"}, {u"节省", "jie2 sheng3"}, {u"西藏", "xi1 zang4"},
    {u"宝藏", "bao3 zang4"}, {u"收藏", "shou1 cang2"}, {u"躲藏", "duo3 cang2"}, {u"处理", "chu3 li3"},
    {u"处分", "chu3 fen4"}, {u"处境", "chu3 jing4"}, {u"到处", "dao4 chu4"}, {u"处长", "chu4 zhang3"},
    {u"相处", "xiang1 chu3"}, {u"处罚", "chu3 fa2"}, {u"散步", "san4 bu4"}, {u"散文", "san3 wen2"},
    {u"松散", "song1 san3"}, {u"解散", "jie3 san4"}, {u"分散", "fen1 san4"}, {u"假期", "jia4 qi1"},
    {u"放假", "fang4 jia4"}, {u"请假", "qing3 jia4"}, {u"假如", "jia3 ru2"}, {u"假装", "jia3 zhuang1"},
    {u"寒假", "han2 jia4"}, {u"暑假", "shu3 jia4"}, {u"投降", "tou2 xiang2"}, {u"降落", "jiang4 luo4"},
    {u"朝代", "chao2 dai4"}, {u"朝气", "zhao1 qi4"}, {u"朝鲜", "chao2 xian3"}, {u"朝夕", "zhao1 xi1"},
    {u"正月", "zheng1 yue4"}, {u"奇数", "ji1 shu4"}, {u"曾孙", "zeng1 sun1"}, {u"曾经", "ceng2 jing1"},
    {u"首都", "shou3 du1"}, {u"都市", "du1 shi4"}, {u"效率", "xiao4 lv4"}, {u"率领", "shuai4 ling3"},
    {u"比率", "bi3 lv4"}, {u"草率", "cao3 shuai4"}, {u"坦率", "tan3 shuai4"}, {u"频率", "pin2 lv4"},
    {u"盛饭", "cheng2 fan4"}, {u"茂盛", "mao4 sheng4"}, {u"的确", "di2 que4"}, {u"目的", "mu4 di4"}, {u"湖泊", "hu2 po1"},
    {u"停泊", "ting2 bo2"}, {u"漂泊", "piao1 bo2"}, {u"尽管", "jin3 guan3"}, {u"尽量", "jin3 liang4"},
    {u"尽快", "jin3 kuai4"}, {u"尽力", "jin4 li4"}, {u"答应", "da1 ying5"}, {u"应该", "ying1 gai1"},
    {u"适应", "shi4 ying4"}, {u"担子", "dan4 zi5"}, {u"重担", "zhong4 dan4"}, {u"负担", "fu4 dan1"},
    {u"扁担", "bian3 dan5"}, {u"缝隙", "feng4 xi4"}, {u"裂缝", "lie4 feng4"}, {u"缝补", "feng2 bu3"},
    {u"缝纫", "feng2 ren4"}, {u"几乎", "ji1 hu1"}, {u"茶几", "cha2 ji1"}, {u"结巴", "jie1 ba5"}, {u"呕吐", "ou3 tu4"},
    {u"吐痰", "tu3 tan2"}, {u"喝彩", "he4 cai3"}, {u"吆喝", "yao1 he5"}, {u"暖和", "nuan3 huo5"}, {u"附和", "fu4 he4"},
    {u"搅和", "jiao3 huo5"}, {u"地壳", "di4 qiao4"}, {u"贝壳", "bei4 ke2"}, {u"记载", "ji4 zai3"}, {u"下载", "xia4 zai3"},
    {u"转载", "zhuan3 zai3"}, {u"载重", "zai4 zhong4"}, {u"折腾", "zhe1 teng5"}, {u"打折", "da3 zhe2"},
    {u"折本", "she2 ben3"}, {u"更正", "geng1 zheng4"}, {u"更换", "geng1 huan4"}, {u"蛮横", "man2 heng4"},
    {u"专横", "zhuan1 heng4"}, {u"横财", "heng4 cai2"}, {u"间隔", "jian4 ge2"}, {u"间断", "jian4 duan4"},
    {u"离间", "li2 jian4"}, {u"间谍", "jian4 die2"}, {u"将领", "jiang4 ling3"}, {u"大将", "da4 jiang4"},
    {u"角色", "jue2 se4"}, {u"角逐", "jue2 zhu2"}, {u"试卷", "shi4 juan4"}, {u"考卷", "kao3 juan4"},
    {u"答卷", "da2 juan4"}, {u"看守", "kan1 shou3"}, {u"看护", "kan1 hu4"}, {u"看家", "kan1 jia1"}, {u"看看", "kan4 kan5"},
    {u"空闲", "kong4 xian2"}, {u"空白", "kong4 bai2"}, {u"填空", "tian2 kong4"}, {u"空隙", "kong4 xi4"},
    {u"有空", "you3 kong4"}, {u"抽空", "chou1 kong4"}, {u"累赘", "lei2 zhui5"}, {u"劳累", "lao2 lei4"},
    {u"积累", "ji1 lei3"}, {u"累计", "lei3 ji4"}, {u"连累", "lian2 lei3"}, {u"测量", "ce4 liang2"},
    {u"商量", "shang1 liang5"}, {u"打量", "da3 liang5"}, {u"淹没", "yan1 mo4"}, {u"没收", "mo4 shou1"},
    {u"埋没", "mai2 mo4"}, {u"沉没", "chen2 mo4"}, {u"闷热", "men1 re4"}, {u"沉闷", "chen2 men4"}, {u"纳闷", "na4 men4"},
    {u"石磨", "shi2 mo4"}, {u"磨坊", "mo4 fang2"}, {u"漂白", "piao3 bai2"}, {u"漂亮", "piao4 liang5"},
    {u"漂流", "piao1 liu2"}, {u"床铺", "chuang2 pu4"}, {u"店铺", "dian4 pu4"}, {u"铺张", "pu1 zhang1"},
    {u"屏息", "bing3 xi1"}, {u"屏幕", "ping2 mu4"}, {u"曝光", "bao4 guang1"}, {u"仆人", "pu2 ren2"}, {u"栖息", "qi1 xi1"},
    {u"一切", "yi1 qie4"}, {u"亲切", "qin1 qie4"}, {u"切磋", "qie1 cuo1"}, {u"亲家", "qing4 jia5"}, {u"歌曲", "ge1 qu3"},
    {u"弯曲", "wan1 qu1"}, {u"曲折", "qu1 zhe2"}, {u"猪圈", "zhu1 juan4"}, {u"羊圈", "yang2 juan4"},
    {u"圆圈", "yuan2 quan1"}, {u"色子", "shai3 zi5"}, {u"掉色", "diao4 shai3"}, {u"厦门", "xia4 men2"},
    {u"大厦", "da4 sha4"}, {u"扇动", "shan1 dong4"}, {u"扇子", "shan4 zi5"}, {u"少年", "shao4 nian2"},
    {u"少女", "shao4 nv3"}, {u"舍弃", "she3 qi4"}, {u"校舍", "xiao4 she4"}, {u"什锦", "shi2 jin3"}, {u"属于", "shu3 yu2"},
    {u"游说", "you2 shui4"}, {u"提防", "di1 fang5"}, {u"请帖", "qing3 tie3"}, {u"字帖", "zi4 tie4"},
    {u"服帖", "fu2 tie1"}, {u"妥帖", "tuo3 tie1"}, {u"恐吓", "kong3 he4"}, {u"吓唬", "xia4 hu5"},
    {u"相声", "xiang4 sheng5"}, {u"相貌", "xiang4 mao4"}, {u"照相", "zhao4 xiang4"}, {u"宰相", "zai3 xiang4"},
    {u"校对", "jiao4 dui4"}, {u"校订", "jiao4 ding4"}, {u"校正", "jiao4 zheng4"}, {u"上校", "shang4 xiao4"},
    {u"高兴", "gao1 xing4"}, {u"兴趣", "xing4 qu4"}, {u"兴奋", "xing1 fen4"}, {u"兴旺", "xing1 wang4"},
    {u"旋风", "xuan4 feng1"}, {u"咽喉", "yan1 hou2"}, {u"哽咽", "geng3 ye4"}, {u"吞咽", "tun1 yan4"},
    {u"要挟", "yao1 xie2"}, {u"钥匙", "yao4 shi5"}, {u"殷红", "yan1 hong2"}, {u"佣金", "yong4 jin1"},
    {u"晕倒", "yun1 dao3"}, {u"红晕", "hong2 yun4"}, {u"光晕", "guang1 yun4"}, {u"倾轧", "qing1 ya4"},
    {u"择菜", "zhai2 cai4"}, {u"选择", "xuan3 ze2"}, {u"高涨", "gao1 zhang3"}, {u"涨价", "zhang3 jia4"},
    {u"挣钱", "zheng4 qian2"}, {u"挣脱", "zheng4 tuo1"}, {u"中奖", "zhong4 jiang3"}, {u"中毒", "zhong4 du2"},
    {u"中肯", "zhong4 ken3"}, {u"中暑", "zhong4 shu3"}, {u"中意", "zhong4 yi4"}, {u"击中", "ji1 zhong4"},
    {u"命中", "ming4 zhong4"}, {u"种植", "zhong4 zhi2"}, {u"种地", "zhong4 di4"}, {u"耕种", "geng1 zhong4"},
    {u"作坊", "zuo1 fang5"}, {u"答理", "da1 li5"}, {u"可恶", "ke3 wu4"}, {u"厌恶", "yan4 wu4"}, {u"憎恶", "zeng1 wu4"},
    {u"仿佛", "fang3 fu2"}, {u"干净", "gan1 jing4"}, {u"干部", "gan4 bu4"}, {u"膀胱", "pang2 guang1"},
    {u"翅膀", "chi4 bang3"}, {u"背包", "bei1 bao1"}, {u"背负", "bei1 fu4"}, {u"背诵", "bei4 song4"},
    {u"投奔", "tou2 ben4"}, {u"绷带", "beng1 dai4"}, {u"秘鲁", "bi4 lu3"}, {u"开辟", "kai1 pi4"}, {u"复辟", "fu4 bi4"},
    {u"扁舟", "pian1 zhou1"}, {u"萝卜", "luo2 bo5"}, {u"人参", "ren2 shen1"}, {u"刹车", "sha1 che1"},
    {u"刹那", "cha4 na4"}, {u"古刹", "gu3 cha4"}, {u"汤匙", "tang1 chi2"}, {u"畜牧", "xu4 mu4"}, {u"牲畜", "sheng1 chu4"},
    {u"揣摩", "chuai3 mo2"}, {u"揣测", "chuai3 ce4"}, {u"创伤", "chuang1 shang1"}, {u"重创", "zhong4 chuang1"},
    {u"伺候", "ci4 hou5"}, {u"伺机", "si4 ji1"}, {u"积攒", "ji1 zan3"}, {u"单于", "chan2 yu2"}, {u"子弹", "zi3 dan4"},
    {u"弹琴", "tan2 qin2"}, {u"弹簧", "tan2 huang2"}, {u"炸弹", "zha4 dan4"}, {u"唠叨", "lao2 dao5"},
    {u"忖度", "cun3 duo2"}, {u"揣度", "chuai3 duo2"}, {u"囤积", "tun2 ji1"}, {u"牌坊", "pai2 fang1"},
    {u"染坊", "ran3 fang2"}, {u"胸脯", "xiong1 pu2"}, {u"果脯", "guo3 fu3"}, {u"冠军", "guan4 jun1"},
    {u"皇冠", "huang2 guan1"}, {u"冠心病", "guan4 xin1 bing4"}, {u"负荷", "fu4 he4"}, {u"计划", "ji4 hua4"},
    {u"划算", "hua2 suan4"}, {u"豁达", "huo4 da2"}, {u"豁免", "huo4 mian3"}, {u"会计", "kuai4 ji4"}, {u"缉拿", "ji1 na2"},
    {u"通缉", "tong1 ji1"}, {u"夹克", "jia1 ke4"}, {u"夹杂", "jia1 za2"}, {u"太监", "tai4 jian4"}, {u"咀嚼", "ju3 jue2"},
    {u"押解", "ya1 jie4"}, {u"禁受", "jin1 shou4"}, {u"劲敌", "jing4 di2"}, {u"强劲", "qiang2 jing4"},
    {u"使劲", "shi3 jin4"}, {u"干劲", "gan4 jin4"}, {u"拮据", "jie2 ju1"}, {u"细菌", "xi4 jun1"}, {u"勒索", "le4 suo3"},
    {u"勒紧", "lei1 jin3"}, {u"擂台", "lei4 tai2"}, {u"伎俩", "ji4 liang3"}, {u"撩拨", "liao2 bo1"},
    {u"笼罩", "long3 zhao4"}, {u"笼统", "long3 tong3"}, {u"鸟笼", "niao3 long2"}, {u"绿林", "lu4 lin2"},
    {u"论语", "lun2 yu3"}, {u"脉脉", "mo4 mo4"}, {u"埋怨", "man2 yuan4"}, {u"蔓延", "man4 yan2"}, {u"流氓", "liu2 mang2"},
    {u"蒙古", "meng3 gu3"}, {u"分泌", "fen1 mi4"}, {u"抹布", "ma1 bu4"}, {u"呢绒", "ni2 rong2"}, {u"弄堂", "long4 tang2"},
    {u"迫击炮", "pai3 ji1 pao4"}, {u"朴素", "pu3 su4"}, {u"蹊跷", "qi1 qiao1"}, {u"纤夫", "qian4 fu1"},
    {u"纤维", "xian1 wei2"}, {u"悄然", "qiao3 ran2"}, {u"雀斑", "que4 ban1"}, {u"丧事", "sang1 shi4"},
    {u"丧失", "sang4 shi1"}, {u"煞白", "sha4 bai2"}, {u"舌苔", "she2 tai1"}, {u"拓本", "ta4 ben3"},
    {u"开拓", "kai1 tuo4"}, {u"尾巴", "wei3 ba5"}, {u"巷道", "hang4 dao4"}, {u"参与", "can1 yu4"},
    {u"肮脏", "ang1 zang1"}, {u"心脏", "xin1 zang4"}, {u"内脏", "nei4 zang4"}, {u"油炸", "you2 zha2"},
    {u"爆炸", "bao4 zha4"}, {u"粘液", "nian2 ye4"}, {u"占卜", "zhan1 bu3"}, {u"症结", "zheng1 jie2"},
    {u"综合", "zong1 he2"}, {u"柏林", "bo2 lin2"}, {u"碉堡", "diao1 bao3"}, {u"堡垒", "bao3 lei3"}, {u"刨子", "bao4 zi5"},
    {u"胳臂", "ge1 bei5"}, {u"簸箕", "bo4 ji5"}, {u"颤抖", "chan4 dou3"}, {u"苏打", "su1 da2"}, {u"道观", "dao4 guan4"},
    {u"女红", "nv3 gong1"}, {u"糊弄", "hu4 nong5"}, {u"糊涂", "hu2 tu5"}, {u"骨朵", "gu1 duo5"},
    // The list reads these two ways or as Taiwan does (睡不著 zhāo).
    // Words of the current standard's readings where the list has the
    // older ones (头发 tóu fa, 框框 kuàng kuang) or where a character's other
    // readings are now one tone (称 chèng is no longer read: 不称职 chèn).
    {u"头发", "tou2 fa5"}, {u"框框", "kuang4 kuang5"}, {u"不称", "bu4 chen4"}, {u"不称心", "bu4 chen4 xin1"},
    {u"不称职", "bu4 chen4 zhi2"}, {u"不相称", "bu4 xiang1 chen4"}, {u"轰隆", "hong1 long1"},
    {u"怔忡", "zheng1 chong1"}, {u"怔忪", "zheng1 zhong1"},
    {u"睡不着", "shui4 bu4 zhao2"}, {u"操场", "cao1 chang3"}, {u"当场", "dang1 chang3"}, {u"散场", "san4 chang3"},
    // 称 chèn "to fit" in words the list lacks or reads chèng (称体裁衣
    // whole, since 称体重 is chēng), 咖哩 gā lí as 咖喱 reads (the list reads
    // it kā lǐ as Taiwan does), 哩 lǐ of the mile, which the current standard
    // no longer gives, the doubled 哩 of 哩哩啦啦 in its full tone, 槭 qì of
    // the maple (the list gives its syrup cù), 过得 guò de with the particle.
    // A word that ends where one of these begins keeps its own reading (据称
    // 情况 chēng): see kEarlierWordFirst.
    {u"称情", "chen4 qing2"}, {u"称身", "chen4 shen1"}, {u"称体裁衣", "chen4 ti3 cai2 yi1"}, {u"咖哩", "ga1 li2"},
    {u"英哩", "ying1 li3"}, {u"海哩", "hai3 li3"}, {u"哩哩啦啦", "li1 li1 la1 la1"}, {u"槭糖浆", "qi4 tang2 jiang1"},
    {u"过得", "guo4 de5"},
    // The neutral tones the dictionary gives common words, and the 儿 that
    // ends a word (这儿 zhè er, 快点儿 diǎn er; 女儿 nǚ ér keeps its tone).
    {u"名字", "ming2 zi5"}, {u"喜欢", "xi3 huan5"}, {u"这儿", "zhe4 er5"}, {u"那儿", "na4 er5"},
    {u"哪儿", "na3 er5"}, {u"点儿", "dian3 er5"}, {u"玩儿", "wan2 er5"}, {u"事儿", "shi4 er5"},
    {u"一点儿", "yi1 dian3 er5"}, {u"快点儿", "kuai4 dian3 er5"}, {u"有点儿", "you3 dian3 er5"}, {u"差点儿", "cha4 dian3 er5"},
};

}  // namespace qzphon
