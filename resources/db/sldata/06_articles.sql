-- Strategy articles: some carry their HTML, some only a link to the game web site.
INSERT INTO heroRaiders VALUES('R001','H001','曹操进阶攻略：挟天子以令诸侯','<p><b>技能加点</b>：主一副二，有大点大。</p><p>出装：先<i>太平要术</i>，后<i>八卦衣</i>。</p><p>团战中保持距离，等对方交出位移后再释放控制。</p>','http://127.0.0.1:18082/raiders/R001.html');
INSERT INTO heroRaiders VALUES('R002','H001','曹操对线技巧视频','','http://127.0.0.1:18082/raiders/R002.html');
INSERT INTO heroRaiders VALUES('R003','H002','夏侯惇入门指南','','');
INSERT INTO heroRaiders VALUES('R004','H011','关羽：武圣的正确打开方式','<p>关羽依赖装备成型，<b>青龙偃月刀</b>是核心。</p><p>中期带线，后期切后排。</p>','http://127.0.0.1:18082/raiders/R004.html');
INSERT INTO heroRaiders VALUES('R005','H014','诸葛亮阵法详解','<h3>八卦阵</h3><p>八卦阵的范围与释放时机决定团战胜负。</p>','http://127.0.0.1:18082/raiders/R005.html');
INSERT INTO heroRaiders VALUES('R006','H018','周瑜火攻流玩法','','http://127.0.0.1:18082/raiders/R006.html');
INSERT INTO heroRaiders VALUES('R007','H026','吕布无双出装思路','<p>方天画戟 + 赤兔马，<b>切入</b>即收割。</p>','http://127.0.0.1:18082/raiders/R007.html');
INSERT INTO heroRaiders VALUES('R008','H013','赵云七进七出：单带与支援','<p>利用疾风步快速支援。</p>','http://127.0.0.1:18082/raiders/R008.html');
