cursor 29,15
[38;5;130m175 [39m    [38;5;130mfor[39m (std::[32msize_t[39m i = slash; i < url.size(); ++i) {
[38;5;130m176 [39m        [38;5;130mif[39m (url[i] == [31m'%'[39m && i + [31m2[39m < url.size() && hex_value(url[i + [31m1[39m]) >= [38;5;130m    [31m0[39m &&                                 
[38;5;130m177 [39m            hex_value(url[i + [31m2[39m]) >= [31m0[39m) {                                   [38;5;130m178 [39m            path.push_back([38;5;130mstatic_cast[39m<[32mchar[39m>(hex_value(url[i + [31m1[39m]) * [31m16[39m + he[38;5;130m    [39mx_value(url[i + [31m2[39m])));                       
[38;5;130m179 [39m            i += [31m2[39m;                                                         [38;5;130m180 [39m        } [38;5;130melse[39m {               
[38;5;130m181 [39m            path.push_back(url[i]);
[38;5;130m182 [39m        }
[38;5;130m183 [39m    }                                                                       [38;5;130m184 [39m[47m    [34m// The directory feeds new splits, restarts and link paths: a decoded co[38;5;130m[49m    [34m[47mntrol byte (C0,[39m [49m                                                            [38;5;130m185 [39m[47m    [34m// DEL or a UTF-8 encoded C1) could smuggle terminal sequences or break [38;5;130m[49m    [34m[47mpaths, so such a[39m [49m                                           
[38;5;130m186 [39m[47m    [34m// report is dropped.[39m[49m                  
[38;5;130m187 [39m    [38;5;130mif[39m (path.empty() || path.front() != [31m'/'[39m) {
[38;5;130m188 [39m        [38;5;130mreturn[39m;                                          
[38;5;130m189 [39m    }                                           
[38;5;130m190 [39m    std::[32msize_t[39m pos = [31m0[39m;   
[38;5;130m191 [39m    [38;5;130mwhile[39m (pos < path.size()) {             
[38;5;130m192 [39m        [32mconst[39m [32mchar32_t[39m c = utf8_next(path, pos);
[38;5;130m193 [39m        [38;5;130mif[39m (c < [31m0x20[39m || (c >= [31m0x7F[39m && c <= [31m0x9F[39m)) {
[1m-- VISUAL LINE --
