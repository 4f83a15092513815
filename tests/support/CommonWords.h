// Common words over the Chinese characters of several readings, with their
// readings as a dictionary gives them (tone digits, 5 the neutral tone):
// content words and the particles 了 地 得 的 着 after them, each character
// in words of its different readings. Written from the dictionary, not from
// the word list the reading table is built from.
#pragma once

#include <string>

#include "text/layout/Phonetics.h"

namespace qztest {

struct WordREADING {
  const char16_t* word;
  const char* readings;
};

inline constexpr WordREADING kCommonWordReadings[] = {
    {u"银行", "yin2 hang2"},     {u"行走", "xing2 zou3"},     {u"行业", "hang2 ye4"},      {u"行人", "xing2 ren2"},
    {u"长大", "zhang3 da4"},     {u"很长", "hen3 chang2"},    {u"校长", "xiao4 zhang3"},   {u"长城", "chang2 cheng2"},
    {u"重新", "chong2 xin1"},    {u"重要", "zhong4 yao4"},    {u"重复", "chong2 fu4"},     {u"重量", "zhong4 liang4"},
    {u"音乐", "yin1 yue4"},      {u"快乐", "kuai4 le4"},      {u"乐器", "yue4 qi4"},       {u"还是", "hai2 shi4"},
    {u"还书", "huan2 shu1"},     {u"归还", "gui1 huan2"},     {u"还有", "hai2 you3"},      {u"得到", "de2 dao4"},
    {u"得分", "de2 fen1"},       {u"觉得", "jue2 de5"},       {u"我得走", "wo3 dei3 zou3"}, {u"他得", "ta1 dei3"},
    {u"跑得快", "pao3 de5 kuai4"}, {u"土地", "tu3 di4"},      {u"地球", "di4 qiu2"},       {u"慢慢地", "man4 man4 de5"},
    {u"好了", "hao3 le5"},       {u"走了", "zou3 le5"},       {u"来了", "lai2 le5"},       {u"了解", "liao3 jie3"},
    {u"了不起", "liao3 bu4 qi3"}, {u"我的", "wo3 de5"},       {u"目的", "mu4 di4"},        {u"的确", "di2 que4"},
    {u"看着", "kan4 zhe5"},      {u"着火", "zhao2 huo3"},     {u"因为", "yin1 wei4"},      {u"认为", "ren4 wei2"},
    {u"成为", "cheng2 wei2"},    {u"为什么", "wei4 shen2 me5"}, {u"和平", "he2 ping2"},    {u"和面", "huo2 mian4"},
    {u"数学", "shu4 xue2"},      {u"数钱", "shu3 qian2"},     {u"数字", "shu4 zi4"},       {u"少数", "shao3 shu4"},
    {u"调查", "diao4 cha2"},     {u"空调", "kong1 tiao2"},    {u"调动", "diao4 dong4"},    {u"传说", "chuan2 shuo1"},
    {u"自传", "zi4 zhuan4"},     {u"传记", "zhuan4 ji4"},     {u"方便", "fang1 bian4"},    {u"便利", "bian4 li4"},
    {u"便宜", "pian2 yi5"},      {u"睡觉", "shui4 jiao4"},    {u"午觉", "wu3 jiao4"},      {u"干净", "gan1 jing4"},
    {u"干部", "gan4 bu4"},       {u"饼干", "bing3 gan1"},     {u"干活", "gan4 huo2"},      {u"干杯", "gan1 bei1"},
    {u"一只", "yi1 zhi1"},       {u"两只", "liang3 zhi1"},    {u"只有", "zhi3 you3"},      {u"只要", "zhi3 yao4"},
    {u"好人", "hao3 ren2"},      {u"爱好", "ai4 hao4"},       {u"相信", "xiang1 xin4"},    {u"照相", "zhao4 xiang4"},
    {u"相同", "xiang1 tong2"},   {u"多少", "duo1 shao3"},     {u"少年", "shao4 nian2"},    {u"发现", "fa1 xian4"},
    {u"发展", "fa1 zhan3"},      {u"都是", "dou1 shi4"},      {u"首都", "shou3 du1"},      {u"都市", "du1 shi4"},
    {u"种树", "zhong4 shu4"},    {u"种类", "zhong3 lei4"},    {u"教室", "jiao4 shi4"},     {u"教书", "jiao1 shu1"},
    {u"教师", "jiao4 shi1"},     {u"将来", "jiang1 lai2"},    {u"大将", "da4 jiang4"},     {u"正在", "zheng4 zai4"},
    {u"正月", "zheng1 yue4"},    {u"正常", "zheng4 chang2"},  {u"应当", "ying1 dang1"},    {u"回应", "hui2 ying4"},
    {u"应用", "ying4 yong4"},    {u"中国", "zhong1 guo2"},    {u"中奖", "zhong4 jiang3"},  {u"出差", "chu1 chai1"},
    {u"差别", "cha1 bie2"},      {u"差点", "cha4 dian3"},     {u"空气", "kong1 qi4"},      {u"空白", "kong4 bai2"},
    {u"空闲", "kong4 xian2"},    {u"看见", "kan4 jian4"},     {u"看守", "kan1 shou3"},     {u"当然", "dang1 ran2"},
    {u"上当", "shang4 dang4"},   {u"当作", "dang4 zuo4"},     {u"处理", "chu3 li3"},       {u"到处", "dao4 chu4"},
    {u"处长", "chu4 zhang3"},
    // Simplified characters whose shape is also a rare traditional character
    // of another reading (开 jiān, 儿 rén, 关 xiào, 机 jǐ, 样 yáng, 听 yǐn):
    // in simplified text they read as the characters they stand for.
    {u"开始", "kai1 shi3"},      {u"打开", "da3 kai1"},       {u"儿子", "er2 zi5"},        {u"女儿", "nv3 er2"},
    {u"关系", "guan1 xi4"},      {u"机会", "ji1 hui4"},       {u"飞机", "fei1 ji1"},       {u"样子", "yang4 zi5"},
    {u"这样", "zhe4 yang4"},     {u"听说", "ting1 shuo1"},    {u"准备", "zhun3 bei4"},     {u"机器", "ji1 qi4"},  
    {u"父亲", "fu4 qin1"},       {u"台风", "tai2 feng1"},     {u"敌人", "di2 ren2"},       {u"接触", "jie1 chu4"},
    {u"权利", "quan2 li4"},      {u"村庄", "cun1 zhuang1"},   {u"电灯", "dian4 deng1"},    {u"坏人", "huai4 ren2"},
    {u"安宁", "an1 ning2"},      {u"担忧", "dan1 you1"},      {u"打扰", "da3 rao3"},       {u"货币", "huo4 bi4"},
    // Particles after words: 地 after a noun is the word "ground" (草地,
    // 种地), 得 after a verb before its complement "de" (写得好), also where
    // a saying reads "dé" there (不得好死).
    {u"草地", "cao3 di4"},       {u"种地", "zhong4 di4"},     {u"基地", "ji1 di4"},        {u"工地", "gong1 di4"},
    {u"写得好", "xie3 de5 hao3"}, {u"做得好", "zuo4 de5 hao3"}, {u"唱得好", "chang4 de5 hao3"},
    {u"认真地", "ren4 zhen1 de5"}, {u"轻轻地", "qing1 qing1 de5"}, {u"高兴地说", "gao1 xing4 de5 shuo1"},
    {u"获得", "huo4 de2"},       {u"难得", "nan2 de2"},       {u"吃了饭", "chi1 le5 fan4"}, {u"为了", "wei4 le5"},
    // Simplified characters whose shape is also a rare traditional character
    // that the word list reads its own way (么 yāo, 术 zhú, 腊 xī): alone
    // and in words they read as the characters they stand for (卜 keeps bǔ
    // where a word says so).
    {u"么", "me5"},              {u"什么", "shen2 me5"},      {u"怎么", "zen3 me5"},       {u"这么", "zhe4 me5"},
    {u"术", "shu4"},             {u"技术", "ji4 shu4"},       {u"艺术", "yi4 shu4"},       {u"手术", "shou3 shu4"},
    {u"腊", "la4"},              {u"腊月", "la4 yue4"},       {u"腊肉", "la4 rou4"},       {u"萝卜", "luo2 bo5"},
    {u"占卜", "zhan1 bu3"},      {u"学术", "xue2 shu4"},      {u"美术", "mei3 shu4"},
    // Words the word list reads as Taiwan does, with a reading the modern
    // dictionary does not give the simplified character (髮 fǎ, 個 gě, 亞 yǎ,
    // 偽 wèi, 務 wù, 儲 chú): they read as the mainland reads them.
    {u"理发", "li3 fa4"},        {u"头发", "tou2 fa5"},       {u"白发", "bai2 fa4"},       {u"发型", "fa4 xing2"},
    {u"几个", "ji3 ge4"},        {u"个人", "ge4 ren2"},       {u"亚洲", "ya4 zhou1"},      {u"虚伪", "xu1 wei3"},
    {u"任务", "ren4 wu4"},       {u"服务", "fu2 wu4"},        {u"储存", "chu3 cun2"},      {u"中华", "zhong1 hua2"},
};

// More common words over characters of several readings, none of them in the
// table above: each reading as the standard dictionary of the mainland gives
// it (还款 huán, 船只 zhī, 似的 shì, 系鞋带 jì, 宁可 nìng, 着凉 zháo, 打的 dí).
inline constexpr WordREADING kDictionaryWordReadings[] = {
    {u"还款", "huan2 kuan3"}, {u"还给", "huan2 gei3"}, {u"还好", "hai2 hao3"}, {u"偿还", "chang2 huan2"},
    {u"船只", "chuan2 zhi1"}, {u"只是", "zhi3 shi4"}, {u"只好", "zhi3 hao3"}, {u"似的", "shi4 de5"}, {u"相似", "xiang1 si4"},
    {u"似乎", "si4 hu1"}, {u"系鞋带", "ji4 xie2 dai4"}, {u"系领带", "ji4 ling3 dai4"}, {u"系统", "xi4 tong3"},
    {u"联系", "lian2 xi4"}, {u"宁可", "ning4 ke3"}, {u"宁愿", "ning4 yuan4"}, {u"宁静", "ning2 jing4"},
    {u"着凉", "zhao2 liang2"}, {u"着急", "zhao2 ji2"}, {u"睡着", "shui4 zhao2"}, {u"着想", "zhuo2 xiang3"},
    {u"着陆", "zhuo2 lu4"}, {u"沿着", "yan2 zhe5"}, {u"接着", "jie1 zhe5"}, {u"打的", "da3 di2"},
    {u"目的地", "mu4 di4 di4"}, {u"生长", "sheng1 zhang3"}, {u"长度", "chang2 du4"}, {u"家长", "jia1 zhang3"},
    {u"长江", "chang2 jiang1"}, {u"行为", "xing2 wei2"}, {u"排行", "pai2 hang2"}, {u"发行", "fa1 xing2"},
    {u"行列", "hang2 lie4"}, {u"内行", "nei4 hang2"}, {u"旅行", "lv3 xing2"}, {u"重视", "zhong4 shi4"},
    {u"重叠", "chong2 die2"}, {u"严重", "yan2 zhong4"}, {u"重庆", "chong2 qing4"}, {u"乐观", "le4 guan1"},
    {u"乐队", "yue4 dui4"}, {u"娱乐", "yu2 le4"}, {u"得意", "de2 yi4"}, {u"记得", "ji4 de5"}, {u"值得", "zhi2 de5"},
    {u"懂得", "dong3 de5"}, {u"取得", "qu3 de2"}, {u"地图", "di4 tu2"}, {u"除了", "chu2 le5"}, {u"了结", "liao3 jie2"},
    {u"受不了", "shou4 bu4 liao3"}, {u"作为", "zuo4 wei2"}, {u"为难", "wei2 nan2"}, {u"以为", "yi3 wei2"}, {u"为此", "wei4 ci3"},
    {u"暖和", "nuan3 huo5"}, {u"附和", "fu4 he4"}, {u"和尚", "he2 shang5"}, {u"数据", "shu4 ju4"}, {u"数量", "shu4 liang4"},
    {u"调整", "tiao2 zheng3"}, {u"声调", "sheng1 diao4"}, {u"调皮", "tiao2 pi2"}, {u"单调", "dan1 diao4"},
    {u"传统", "chuan2 tong3"}, {u"宣传", "xuan1 chuan2"}, {u"传播", "chuan2 bo1"}, {u"顺便", "shun4 bian4"},
    {u"随便", "sui2 bian4"}, {u"感觉", "gan3 jue2"}, {u"觉悟", "jue2 wu4"}, {u"干燥", "gan1 zao4"}, {u"能干", "neng2 gan4"},
    {u"树干", "shu4 gan4"}, {u"好奇", "hao4 qi2"}, {u"好客", "hao4 ke4"}, {u"好看", "hao3 kan4"}, {u"相机", "xiang4 ji1"},
    {u"真相", "zhen1 xiang4"}, {u"互相", "hu4 xiang1"}, {u"首相", "shou3 xiang4"}, {u"少女", "shao4 nv3"},
    {u"减少", "jian3 shao3"}, {u"少量", "shao3 liang4"}, {u"成都", "cheng2 du1"}, {u"全都", "quan2 dou1"},
    {u"种植", "zhong4 zhi2"}, {u"品种", "pin3 zhong3"}, {u"种子", "zhong3 zi5"}, {u"教育", "jiao4 yu4"},
    {u"差不多", "cha4 bu5 duo1"}, {u"参差", "cen1 ci1"}, {u"参加", "can1 jia1"}, {u"人参", "ren2 shen1"}, {u"大夫", "dai4 fu5"},
    {u"大学", "da4 xue2"}, {u"角色", "jue2 se4"}, {u"角度", "jiao3 du4"}, {u"主角", "zhu3 jue2"}, {u"西藏", "xi1 zang4"},
    {u"宝藏", "bao3 zang4"}, {u"躲藏", "duo3 cang2"}, {u"朝代", "chao2 dai4"}, {u"朝鲜", "chao2 xian3"}, {u"薄弱", "bo2 ruo4"},
    {u"背包", "bei1 bao1"}, {u"背景", "bei4 jing3"}, {u"冲突", "chong1 tu1"}, {u"处分", "chu3 fen4"}, {u"适当", "shi4 dang4"},
    {u"倒霉", "dao3 mei2"}, {u"倒车", "dao4 che1"}, {u"摔倒", "shuai1 dao3"}, {u"分析", "fen1 xi1"}, {u"过分", "guo4 fen4"},
    {u"提供", "ti2 gong1"}, {u"供给", "gong1 ji3"}, {u"给予", "ji3 yu3"}, {u"更加", "geng4 jia1"}, {u"更新", "geng1 xin1"},
    {u"变更", "bian4 geng1"}, {u"骨头", "gu3 tou5"}, {u"会计", "kuai4 ji4"}, {u"开会", "kai1 hui4"}, {u"几乎", "ji1 hu1"},
    {u"经济", "jing1 ji4"}, {u"济南", "ji3 nan2"}, {u"假期", "jia4 qi1"}, {u"假如", "jia3 ru2"}, {u"请假", "qing3 jia4"},
    {u"间谍", "jian4 die2"}, {u"中间", "zhong1 jian1"}, {u"投降", "tou2 xiang2"}, {u"降低", "jiang4 di1"},
    {u"结果", "jie2 guo3"}, {u"禁止", "jin4 zhi3"}, {u"不禁", "bu4 jin1"}, {u"试卷", "shi4 juan4"}, {u"空间", "kong1 jian1"},
    {u"积累", "ji1 lei3"}, {u"劳累", "lao2 lei4"}, {u"测量", "ce4 liang2"}, {u"质量", "zhi4 liang4"}, {u"露面", "lou4 mian4"},
    {u"暴露", "bao4 lu4"}, {u"效率", "xiao4 lv4"}, {u"率领", "shuai4 ling3"}, {u"落后", "luo4 hou4"}, {u"没有", "mei2 you3"},
    {u"淹没", "yan1 mo4"}, {u"模样", "mu2 yang4"}, {u"模范", "mo2 fan4"}, {u"灾难", "zai1 nan4"}, {u"漂亮", "piao4 liang5"},
    {u"漂流", "piao1 liu2"}, {u"歌曲", "ge1 qu3"}, {u"弯曲", "wan1 qu1"}, {u"圆圈", "yuan2 quan1"}, {u"散步", "san4 bu4"},
    {u"散文", "san3 wen2"}, {u"颜色", "yan2 se4"}, {u"扇子", "shan4 zi5"}, {u"省略", "sheng3 lve4"}, {u"反省", "fan3 xing3"},
    {u"盛饭", "cheng2 fan4"}, {u"茂盛", "mao4 sheng4"}, {u"属于", "shu3 yu2"}, {u"说服", "shuo1 fu2"}, {u"游说", "you2 shui4"},
    {u"挑战", "tiao3 zhan4"}, {u"挑选", "tiao1 xuan3"}, {u"胡同", "hu2 tong4"}, {u"呕吐", "ou3 tu4"}, {u"校对", "jiao4 dui4"},
    {u"学校", "xue2 xiao4"}, {u"高兴", "gao1 xing4"}, {u"兴奋", "xing1 fen4"}, {u"血液", "xue4 ye4"}, {u"要求", "yao1 qiu2"},
    {u"应该", "ying1 gai1"}, {u"反应", "fan3 ying4"}, {u"参与", "can1 yu4"}, {u"记载", "ji4 zai3"}, {u"心脏", "xin1 zang4"},
    {u"肮脏", "ang1 zang1"}, {u"选择", "xuan3 ze2"}, {u"炸弹", "zha4 dan4"}, {u"占领", "zhan4 ling3"}, {u"涨价", "zhang3 jia4"},
    {u"挣钱", "zheng4 qian2"}, {u"挣扎", "zheng1 zha2"}, {u"打中", "da3 zhong4"}, {u"转变", "zhuan3 bian4"},
    {u"转动", "zhuan4 dong4"}, {u"钻石", "zuan4 shi2"}, {u"钻研", "zuan1 yan2"}, {u"称呼", "cheng1 hu5"}, {u"恶心", "e3 xin5"},
    {u"可恶", "ke3 wu4"}, {u"担心", "dan1 xin1"}, {u"重担", "zhong4 dan4"}, {u"弹琴", "tan2 qin2"}, {u"子弹", "zi3 dan4"},
    {u"剥削", "bo1 xue1"}, {u"塞车", "sai1 che1"}, {u"要塞", "yao4 sai4"}, {u"折扣", "zhe2 kou4"}, {u"曾经", "ceng2 jing1"},
    {u"曾祖", "zeng1 zu3"}, {u"将军", "jiang1 jun1"}, {u"切菜", "qie1 cai4"}, {u"勉强", "mian3 qiang3"},
    {u"强大", "qiang2 da4"}, {u"倔强", "jue2 jiang4"}, {u"创伤", "chuang1 shang1"}, {u"创造", "chuang4 zao4"},
    {u"荷花", "he2 hua1"}, {u"负荷", "fu4 he4"}, {u"蛮横", "man2 heng4"}, {u"划船", "hua2 chuan2"}, {u"计划", "ji4 hua4"},
    {u"尽管", "jin3 guan3"}, {u"尽力", "jin4 li4"}, {u"据说", "ju4 shuo1"}, {u"咳嗽", "ke2 sou5"}, {u"店铺", "dian4 pu4"},
    {u"奇数", "ji1 shu4"}, {u"奇怪", "qi2 guai4"}, {u"宿舍", "su4 she4"}, {u"舍得", "she3 de5"}, {u"石头", "shi2 tou5"},
    {u"恐吓", "kong3 he4"}, {u"压力", "ya1 li4"}, {u"咽喉", "yan1 hou2"}, {u"晕车", "yun4 che1"}, {u"头晕", "tou2 yun1"},
    {u"琢磨", "zuo2 mo5"}, {u"胳肢窝", "ga1 zhi5 wo1"},
    {u"关卡", "guan1 qia3"}, {u"哨卡", "shao4 qia3"}, {u"流血", "liu2 xue4"}, {u"鲜血", "xian1 xue4"},
    {u"星宿", "xing1 xiu4"}, {u"住宿", "zhu4 su4"}, {u"相称", "xiang1 chen4"}, {u"对称", "dui4 chen4"},
    {u"称职", "chen4 zhi2"}, {u"起哄", "qi3 hong4"}, {u"哄抢", "hong1 qiang3"}, {u"供认", "gong4 ren4"},
    {u"口供", "kou3 gong4"}, {u"供奉", "gong4 feng4"}, {u"扎实", "zha1 shi5"}, {u"扎针", "zha1 zhen1"},
    {u"驻扎", "zhu4 zha1"}, {u"包扎", "bao1 za1"}, {u"困难", "kun4 nan5"}, {u"难民", "nan4 min2"}, {u"遇难", "yu4 nan4"},
    {u"结实", "jie1 shi5"}, {u"踏实", "ta1 shi5"}, {u"老实", "lao3 shi5"}, {u"便当", "bian4 dang5"},
    {u"当铺", "dang4 pu4"}, {u"差错", "cha1 cuo4"}, {u"差劲", "cha4 jin4"}, {u"数落", "shu3 luo5"},
    {u"旋转", "xuan2 zhuan3"}, {u"倒退", "dao4 tui4"}, {u"颠倒", "dian1 dao3"}, {u"模具", "mu2 ju4"},
    {u"薄荷", "bo4 he5"}, {u"削弱", "xue1 ruo4"}, {u"堵塞", "du3 se4"}, {u"补给", "bu3 ji3"}, {u"落枕", "lao4 zhen3"},
    {u"露馅", "lou4 xian4"}, {u"强迫", "qiang3 po4"}, {u"相处", "xiang1 chu3"}, {u"解散", "jie3 san4"},
    {u"放假", "fang4 jia4"}, {u"朝气", "zhao1 qi4"}, {u"坦率", "tan3 shuai4"}, {u"湖泊", "hu2 po1"},
    {u"停泊", "ting2 bo2"}, {u"尽量", "jin3 liang4"}, {u"答应", "da1 ying5"}, {u"扁担", "bian3 dan5"},
    {u"缝隙", "feng4 xi4"}, {u"缝补", "feng2 bu3"}, {u"茶几", "cha2 ji1"}, {u"结巴", "jie1 ba5"}, {u"吆喝", "yao1 he5"},
    {u"地壳", "di4 qiao4"}, {u"贝壳", "bei4 ke2"}, {u"下载", "xia4 zai3"}, {u"折腾", "zhe1 teng5"},
    {u"更正", "geng1 zheng4"}, {u"间断", "jian4 duan4"}, {u"累赘", "lei2 zhui5"}, {u"商量", "shang1 liang5"},
    {u"没收", "mo4 shou1"}, {u"闷热", "men1 re4"}, {u"纳闷", "na4 men4"}, {u"铺张", "pu1 zhang1"}, {u"屏息", "bing3 xi1"},
    {u"亲家", "qing4 jia5"}, {u"猪圈", "zhu1 juan4"}, {u"色子", "shai3 zi5"}, {u"厦门", "xia4 men2"},
    {u"校舍", "xiao4 she4"}, {u"提防", "di1 fang5"}, {u"请帖", "qing3 tie3"}, {u"吓唬", "xia4 hu5"},
    {u"相声", "xiang4 sheng5"}, {u"旋风", "xuan4 feng1"}, {u"哽咽", "geng3 ye4"}, {u"钥匙", "yao4 shi5"},
    {u"红晕", "hong2 yun4"}, {u"择菜", "zhai2 cai4"}, {u"中暑", "zhong4 shu3"}, {u"作坊", "zuo1 fang5"},
    {u"翅膀", "chi4 bang3"}, {u"刹那", "cha4 na4"}, {u"牲畜", "sheng1 chu4"}, {u"伺候", "ci4 hou5"},
    {u"唠叨", "lao2 dao5"}, {u"胸脯", "xiong1 pu2"}, {u"冠军", "guan4 jun1"}, {u"豁达", "huo4 da2"},
    {u"勒索", "le4 suo3"}, {u"埋怨", "man2 yuan4"}, {u"蒙古", "meng3 gu3"}, {u"朴素", "pu3 su4"}, {u"纤维", "xian1 wei2"},
    {u"丧失", "sang4 shi1"}, {u"尾巴", "wei3 ba5"}, {u"综合", "zong1 he2"}, {u"簸箕", "bo4 ji5"}, {u"糊涂", "hu2 tu5"},
};

// A syllable with its tone digit ("zhang3", "lve4", "de5") as the reading
// table's syllable code.
inline WORD DigitSyllable(const std::string& syllable) {
  static const int kToneIndex[5] = {0, 2, 3, 4, 1};
  const WORD letters = ParsePinyin(syllable.substr(0, syllable.size() - 1).c_str());
  return static_cast<WORD>(letters + kToneIndex[syllable.back() - '1'] * 256);
}

}  // namespace qztest
