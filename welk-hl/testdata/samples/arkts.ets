// A page of an ArkTS application.
/* Block comment
   over two lines */
import router from '@ohos.router';

@Entry
@Component
struct Index {
  @State message: string = 'Hello \u0041';
  private count: number = 0x10 + 1.5e2;

  build() {
    Column() {
      Text(`${this.message} #${this.count / 2}`)
        .fontSize(50)
        .onClick(() => { this.count++; router.pushUrl({ url: "pages/Next" }); })
    }
    .width('100%')
  }

  isValid(name: string): boolean {
    return /^[A-Z]\w+$/.test(name) && name.length / 2 > 1;
  }
}
