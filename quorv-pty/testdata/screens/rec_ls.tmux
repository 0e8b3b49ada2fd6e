cursor 0,18
[1m[34mX11[0m[39m[49m/               [1m[34mgit-core[0m[39m[49m/          [1m[34mmodprobe.d[0m[39m[49m/           [1m[34msysctl.d[0m[39m[49m/
[1m[34mapt[0m[39m[49m/               [1m[34mgnupg[0m[39m[49m/             [1m[34mmodules-load.d[0m[39m[49m/       [1m[34msystemd[0m[39m[49m/
[1m[34mbats-core[0m[39m[49m/         [1m[34mgnupg2[0m[39m[49m/            [1m[34mnode_modules[0m[39m[49m/         [1m[34msysusers.d[0m[39m[49m/
[1m[34mbfd-plugins[0m[39m[49m/       [1m[36mgo[0m[39m[49m@                [1m[34mopenssh[0m[39m[49m/              [1m[34mtcl8.6[0m[39m[49m/
[1m[34mbinfmt.d[0m[39m[49m/          [1m[34mgo-1.19[0m[39m[49m/           os-release            [1m[36mtclConfig.sh[0m[39m[49m@
[1m[34mccache[0m[39m[49m/            [1m[34mgold-ld[0m[39m[49m/           [1m[34mpam.d[0m[39m[49m/                [1m[36mtclooConfig.sh[0m[39m[49m@
[1m[34mclang[0m[39m[49m/             [1m[34mgoogle-cloud-sdk[0m[39m[49m/  [1m[34mperf-core[0m[39m[49m/            [1m[34mtcltk[0m[39m[49m/
[1m[34mcmake[0m[39m[49m/             [1m[34mgroff[0m[39m[49m/             [1m[34mpkgconfig[0m[39m[49m/            [1m[34mterminfo[0m[39m[49m/
[1m[34mcompat-ld[0m[39m[49m/         [1m[34mheaptrack[0m[39m[49m/         [1m[34mpolicykit-1[0m[39m[49m/          [1m[34mtk8.6[0m[39m[49m/
[1m[36mcpp[0m[39m[49m@               [1m[34minit[0m[39m[49m/              [1m[34mpolkit-1[0m[39m[49m/             [1m[36mtkConfig.sh[0m[39m[49m@
[1m[34mdbus-1.0[0m[39m[49m/          [1m[34mjvm[0m[39m[49m/               [1m[34mpostgresql[0m[39m[49m/           [1m[34mtmpfiles.d[0m[39m[49m/
[1m[34mdebug[0m[39m[49m/             [1m[34mkernel[0m[39m[49m/            [1m[34mpython3[0m[39m[49m/              [1m[34mtraceevent[0m[39m[49m/
[1m[34mdpkg[0m[39m[49m/              [1m[36mld-linux.so.2[0m[39m[49m@     [1m[34mpython3.11[0m[39m[49m/           [1m[34mudev[0m[39m[49m/
[1m[34menvironment.d[0m[39m[49m/     [1m[34mllvm-14[0m[39m[49m/           [1m[34mrunit-helper[0m[39m[49m/         [1m[34mvalgrind[0m[39m[49m/
[1m[34mfile[0m[39m[49m/              [1m[34mlocale[0m[39m[49m/            [1m[34msasl2[0m[39m[49m/                [1m[34mx86_64-linux-gnu[0m[39m[49m/
[1m[34mfirmware[0m[39m[49m/          [1m[34mlsb[0m[39m[49m/               [1m[36msftp-server[0m[39m[49m@          [1m[34mxorg[0m[39m[49m/
[1m[34mgcc[0m[39m[49m/               [1m[34mman-db[0m[39m[49m/            [1m[34msoftware-properties[0m[39m[49m/
[1m[34mgirepository-1.0[0m[39m[49m/  [1m[34mmime[0m[39m[49m/              [1m[34mssl[0m[39m[49m/
