#include "lang/StrRes.h"

// The texts are stored byte for byte as the product shows them, quirks
// included (spacing, full-width punctuation, missing placeholders).
namespace StrRes
{
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
}

const Table DEFAULT_FONT_WIN = {
    utf8 (u8"Verdana"), // en
    utf8 (u8"Verdana"), // fr
    utf8 (u8"Verdana"), // de
    utf8 (u8"Verdana"), // es
    utf8 (u8"Verdana"), // it
    utf8 (u8"Verdana"), // nl
    utf8 (u8"Verdana"), // ru
    utf8 (u8"Verdana"), // pt
    utf8 (u8"SimHei"), // zh-Hans
    utf8 (u8"SimHei"), // zh-Hant
    utf8 (u8"Batang"), // ko
    utf8 (u8"MS PGothic"), // ja
};

const Table DEFAULT_FONT_MAC = {
    utf8 (u8"Verdana"), // en
    utf8 (u8"Verdana"), // fr
    utf8 (u8"Verdana"), // de
    utf8 (u8"Verdana"), // es
    utf8 (u8"Verdana"), // it
    utf8 (u8"Verdana"), // nl
    utf8 (u8"Geneva CY"), // ru
    utf8 (u8"Verdana"), // pt
    utf8 (u8"STHeiti"), // zh-Hans
    utf8 (u8"STHeiti"), // zh-Hant
    utf8 (u8"Apple SD Gothic Neo"), // ko
    utf8 (u8"Hiragino Sans W5"), // ja
};

const Table DEFAULT_FONT_LINUX = {
    utf8 (u8"Noto Sans"), // en
    utf8 (u8"Noto Sans"), // fr
    utf8 (u8"Noto Sans"), // de
    utf8 (u8"Noto Sans"), // es
    utf8 (u8"Noto Sans"), // it
    utf8 (u8"Noto Sans"), // nl
    utf8 (u8"Noto Sans"), // ru
    utf8 (u8"Noto Sans"), // pt
    utf8 (u8"Noto Sans CJK SC"), // zh-Hans
    utf8 (u8"Noto Sans CJK TC"), // zh-Hant
    utf8 (u8"Noto Sans CJK KR"), // ko
    utf8 (u8"Noto Sans CJK JP"), // ja
};

const Table LANGUAGE_SELECTION = {
    utf8 (u8"English"), // en
    utf8 (u8"Français"), // fr
    utf8 (u8"Deutsch"), // de
    utf8 (u8"Español"), // es
    utf8 (u8"Italiano"), // it
    utf8 (u8"Nederlands"), // nl
    utf8 (u8"Русский"), // ru
    utf8 (u8"Português"), // pt
    utf8 (u8"简体中文"), // zh-Hans
    utf8 (u8"繁體中文"), // zh-Hant
    utf8 (u8"한국어"), // ko
    utf8 (u8"日本語"), // ja
};

const Table NULL_STR = {
    utf8 (u8""), // en
    utf8 (u8""), // fr
    utf8 (u8""), // de
    utf8 (u8""), // es
    utf8 (u8""), // it
    utf8 (u8""), // nl
    utf8 (u8""), // ru
    utf8 (u8""), // pt
    utf8 (u8""), // zh-Hans
    utf8 (u8""), // zh-Hant
    utf8 (u8""), // ko
    utf8 (u8""), // ja
};

const Table NAME_000 = {
    utf8 (u8"QDX"), // en
    utf8 (u8"QDX"), // fr
    utf8 (u8"QDX"), // de
    utf8 (u8"QDX"), // es
    utf8 (u8"QDX"), // it
    utf8 (u8"QDX"), // nl
    utf8 (u8"QDX"), // ru
    utf8 (u8"QDX"), // pt
    utf8 (u8"QDX"), // zh-Hans
    utf8 (u8"QDX"), // zh-Hant
    utf8 (u8"QDX"), // ko
    utf8 (u8"QDX"), // ja
};

const Table NAME_001 = {
    utf8 (u8"QDX-Vemo4"), // en
    utf8 (u8"QDX-Vemo4"), // fr
    utf8 (u8"QDX-Vemo4"), // de
    utf8 (u8"QDX-Vemo4"), // es
    utf8 (u8"QDX-Vemo4"), // it
    utf8 (u8"QDX-Vemo4"), // nl
    utf8 (u8"QDX-Vemo4"), // ru
    utf8 (u8"QDX-Vemo4"), // pt
    utf8 (u8"QDX-Vemo4"), // zh-Hans
    utf8 (u8"QDX-Vemo4"), // zh-Hant
    utf8 (u8"QDX-Vemo4"), // ko
    utf8 (u8"QDX-Vemo4"), // ja
};

const Table STR_0000 = {
    utf8 (u8"Updater Program"), // en
    utf8 (u8"Programme de mise à jour"), // fr
    utf8 (u8"Aktualisierungsprogramm"), // de
    utf8 (u8"Programa actualizador"), // es
    utf8 (u8"Programma di aggiornamento"), // it
    utf8 (u8"Updateprogramma"), // nl
    utf8 (u8"Программа обновления"), // ru
    utf8 (u8"Programa de Atualização"), // pt
    utf8 (u8"升级程序"), // zh-Hans
    utf8 (u8"更新程式"), // zh-Hant
    utf8 (u8"업데이터 프로그램"), // ko
    utf8 (u8"アップデートプログラム"), // ja
};

const Table STR_0001 = {
    utf8 (u8"OK"), // en
    utf8 (u8"OK"), // fr
    utf8 (u8"OK"), // de
    utf8 (u8"Aceptar"), // es
    utf8 (u8"OK"), // it
    utf8 (u8"Akkoord"), // nl
    utf8 (u8"ОК"), // ru
    utf8 (u8"OK"), // pt
    utf8 (u8"确定"), // zh-Hans
    utf8 (u8"確定"), // zh-Hant
    utf8 (u8"OK"), // ko
    utf8 (u8"OK"), // ja
};

const Table STR_0002 = {
    utf8 (u8"Start"), // en
    utf8 (u8"Démarrer"), // fr
    utf8 (u8"Start"), // de
    utf8 (u8"Iniciar"), // es
    utf8 (u8"Start"), // it
    utf8 (u8"Beginnen"), // nl
    utf8 (u8"Запустить"), // ru
    utf8 (u8"Iniciar"), // pt
    utf8 (u8"开始"), // zh-Hans
    utf8 (u8"開始"), // zh-Hant
    utf8 (u8"시작"), // ko
    utf8 (u8"開始"), // ja
};

const Table STR_0003 = {
    utf8 (u8"Cancel"), // en
    utf8 (u8"Annuler"), // fr
    utf8 (u8"Abbrechen"), // de
    utf8 (u8"Cancelar"), // es
    utf8 (u8"Annulla"), // it
    utf8 (u8"Annuleren"), // nl
    utf8 (u8"Отменить"), // ru
    utf8 (u8"Cancelar"), // pt
    utf8 (u8"取消"), // zh-Hans
    utf8 (u8"取消"), // zh-Hant
    utf8 (u8"취소"), // ko
    utf8 (u8"キャンセル"), // ja
};

const Table STR_0004 = {
    utf8 (u8"Close"), // en
    utf8 (u8"Fermer"), // fr
    utf8 (u8"Schließen"), // de
    utf8 (u8"Cerrar"), // es
    utf8 (u8"Chiudi"), // it
    utf8 (u8"Sluiten"), // nl
    utf8 (u8"Закрыть"), // ru
    utf8 (u8"Fechar"), // pt
    utf8 (u8"关闭"), // zh-Hans
    utf8 (u8"關閉"), // zh-Hant
    utf8 (u8"닫기"), // ko
    utf8 (u8"終了"), // ja
};

const Table STR_0005 = {
    utf8 (u8"Language Selections"), // en
    utf8 (u8"Sélection de langue"), // fr
    utf8 (u8"Sprachenwahl"), // de
    utf8 (u8"Selección de idiomas"), // es
    utf8 (u8"Scelta della lingua"), // it
    utf8 (u8"Taalkeuze"), // nl
    utf8 (u8"Выбор языка"), // ru
    utf8 (u8"Seleção do Idioma"), // pt
    utf8 (u8"语言选择"), // zh-Hans
    utf8 (u8"語言選擇"), // zh-Hant
    utf8 (u8"언어"), // ko
    utf8 (u8"言語の選択"), // ja
};

const Table STR_0006 = {
    utf8 (u8"Please select a language."), // en
    utf8 (u8"Veuillez sélectionner une langue."), // fr
    utf8 (u8"Bitte wählen Sie eine Sprache."), // de
    utf8 (u8"Seleccione un idioma."), // es
    utf8 (u8"Scegli una lingua."), // it
    utf8 (u8"Kies een taal a.u.b."), // nl
    utf8 (u8"Пожалуйста, выберите язык."), // ru
    utf8 (u8"Seleccione um idioma."), // pt
    utf8 (u8"请选择一种语言。"), // zh-Hans
    utf8 (u8"請選擇語言。"), // zh-Hant
    utf8 (u8"언어를 선택하십시오."), // ko
    utf8 (u8"ご使用になる言語を選択してください。"), // ja
};

const Table STR_0007 = {
    utf8 (u8"There is an error in the update file."), // en
    utf8 (u8"Il y a une erreur dans le fichier de mise à jour."), // fr
    utf8 (u8"Es gibt einen Fehler in der Aktualisierungsdatei."), // de
    utf8 (u8"Se ha producido un error en el archivo de actualización."), // es
    utf8 (u8"Si è verificato un errore nel file di aggiornamento."), // it
    utf8 (u8"Er is een fout in het updatebestand."), // nl
    utf8 (u8"Ошибка в файле обновления."), // ru
    utf8 (u8"Houve um erro no arquivo de atualização."), // pt
    utf8 (u8"更新文件出错。"), // zh-Hans
    utf8 (u8"檔案更新時出現錯誤。"), // zh-Hant
    utf8 (u8"업데이트 파일에 오류가 있습니다."), // ko
    utf8 (u8"更新ファイルにエラーがあります。"), // ja
};

const Table STR_0008 = {
    utf8 (u8"Your %s is not connected."), // en
    utf8 (u8"Votre %s n'est pas connecté."), // fr
    utf8 (u8"Ihr %s ist nicht angeschlossen."), // de
    utf8 (u8"Su %s no está conectado."), // es
    utf8 (u8"Il %s non è collegato."), // it
    utf8 (u8"Uw %s is niet aangesloten."), // nl
    utf8 (u8"Устройство %s не подсоединено."), // ru
    utf8 (u8"Seu %s não está conectado."), // pt
    utf8 (u8"没有连接 %s。"), // zh-Hans
    utf8 (u8"未連接 %s。"), // zh-Hant
    utf8 (u8"%s가 연결되어 있지 않습니다."), // ko
    utf8 (u8"%sが接続されていません。"), // ja
};

const Table STR_0009 = {
    utf8 (u8"Updates the version of your %s firmware."), // en
    utf8 (u8"Met à jour la version du microprogramme de %s."), // fr
    utf8 (u8"Aktualisiert die Version Ihrer %s Firmware."), // de
    utf8 (u8"Actualiza la versión del firmware del %s."), // es
    utf8 (u8"Aggiorna la versione del firmware del %s."), // it
    utf8 (u8"Werkt uw %s firmware bij."), // nl
    utf8 (u8"Обновляет версию Вашего встроенного программного обеспечения %s."), // ru
    utf8 (u8"Atualizar a versão do firmware do %s."), // pt
    utf8 (u8"升级您的%s固件版本。"), // zh-Hans
    utf8 (u8"更新%s韌體的版本。"), // zh-Hant
    utf8 (u8"%s의 펌웨어 버전을 업데이트 합니다."), // ko
    utf8 (u8"%sファームウェアのバージョンアップを行います。"), // ja
};

const Table STR_0010 = {
    utf8 (u8"Current Version: Ver. %s.%02s"), // en
    utf8 (u8"Version actuelle: Ver. %s.%02s"), // fr
    utf8 (u8"Gegenwärtige Version: Ver. %s.%02s"), // de
    utf8 (u8"Versión actual: Ver. %s.%02s"), // es
    utf8 (u8"Versione attualmente installata: %s.%02s"), // it
    utf8 (u8"Huidige versie: Ver. %s.%02s"), // nl
    utf8 (u8"Настоящая версия: Версия %s.%02s"), // ru
    utf8 (u8"Versão actual: Ver. %s.%02s"), // pt
    utf8 (u8"当前版本: Ver. %s.%02s"), // zh-Hans
    utf8 (u8"目前版本: %s.%02s版"), // zh-Hant
    utf8 (u8"현재 버전: Ver. %s.%02s"), // ko
    utf8 (u8"現在のバージョン: Ver%s.%02s"), // ja
};

const Table STR_0011 = {
    utf8 (u8"Update Version: Ver. %s.%02s"), // en
    utf8 (u8"Version de mise à jour: Ver. %s.%02s"), // fr
    utf8 (u8"Aktualisierte Version: Ver. %s.%02s"), // de
    utf8 (u8"Versión de actualización: Ver. %s.%02s"), // es
    utf8 (u8"Versione aggiornata: %s.%02s"), // it
    utf8 (u8"Versie na de update: Ver. %s.%02s"), // nl
    utf8 (u8"Обновленная версия: Версия %s.%02s"), // ru
    utf8 (u8"Actualizar versão: Ver. %s.%02s"), // pt
    utf8 (u8"升级版本: Ver. %s.%02s"), // zh-Hans
    utf8 (u8"更新版本: %s.%02s版"), // zh-Hant
    utf8 (u8"업데이트 버전: Ver. %s.%02s"), // ko
    utf8 (u8"更新バージョン: Ver%s.%02s"), // ja
};

const Table STR_0012 = {
    utf8 (u8"Updating your %s firmware."), // en
    utf8 (u8"Mise à jour du microprogramme de %s."), // fr
    utf8 (u8"Ihre %s-Firmware wird aktualisiert."), // de
    utf8 (u8"Actualizando el firmware de su %s."), // es
    utf8 (u8"Aggiornamento del firmware del %s in corso."), // it
    utf8 (u8"De firmware van uw %swordt bijgewerkt."), // nl
    utf8 (u8"Обновление Вашего встроенного программного обеспечения %s."), // ru
    utf8 (u8"Atualizando o firmware do seu% s."), // pt
    utf8 (u8"升级您的%s固件。"), // zh-Hans
    utf8 (u8"更新%s韌體。"), // zh-Hant
    utf8 (u8"%s의 펌웨어 업데이트 하기."), // ko
    utf8 (u8"%sファームウェアのアップデートを実行中です。"), // ja
};

const Table STR_0013 = {
    utf8 (u8"Please wait for a few moments until the update process is complete."), // en
    utf8 (u8"Veuillez patienter un instant jusqu'à ce que le processus de mise à jour se termine."), // fr
    utf8 (u8"Bitte warten Sie, bis die Aktualisierung abgeschlossen ist."), // de
    utf8 (u8"Espere unos segundos hasta que el proceso de actualización haya finalizado."), // es
    utf8 (u8"Si prega di attendere alcuni istanti sino a quando il processo di aggiornamento si completa."), // it
    utf8 (u8"Wacht even tot het updateproces voltooid is."), // nl
    utf8 (u8"Пожалуйста, немного подождите завершения процесса обновления."), // ru
    utf8 (u8"A executar a actualização. Aguarde até a actualização estar concluída."), // pt
    utf8 (u8"请稍候，等待更新过程完成。"), // zh-Hans
    utf8 (u8"請等待片刻，直到更新程序完成。"), // zh-Hant
    utf8 (u8"업데이트가 끝나기까지 잠시만 기다리십시오."), // ko
    utf8 (u8"アップデートが完了するまでしばらくお待ちください。"), // ja
};

const Table STR_0014 = {
    utf8 (u8"The update of your version of the %s firmware is now complete."), // en
    utf8 (u8"La mise à jour du microprogramme de %s est maintenant terminée."), // fr
    utf8 (u8"Die Aktualisierung der Version Ihrer %s Firmware ist jetzt abgeschlossen."), // de
    utf8 (u8"La actualización de la versión del firmware del %s ha finalizado."), // es
    utf8 (u8"L'aggiornamento del %s è stato completato."), // it
    utf8 (u8"Het bijwerken van de firmware van uw %s is nu gereed."), // nl
    utf8 (u8"Обновление версии Вашего встроенного программного обеспечения %s завершено."), // ru
    utf8 (u8"A versão foi actualizada."), // pt
    utf8 (u8"现在已完成%s固件的版本升级。"), // zh-Hans
    utf8 (u8"現已完成%s韌體的版本更新作業。"), // zh-Hant
    utf8 (u8"버전 업데이트 되었습니다."), // ko
    utf8 (u8"%sファームウェアのアップデートが完了しました。"), // ja
};

const Table STR_0015 = {
    utf8 (u8"An error has occurred."), // en
    utf8 (u8"Une erreur s'est produite."), // fr
    utf8 (u8"Ein Fehler ist aufgetreten."), // de
    utf8 (u8"Se ha producido un error."), // es
    utf8 (u8"Si è verificato un errore."), // it
    utf8 (u8"Er is en fout opgetreden."), // nl
    utf8 (u8"Произошла ошибка."), // ru
    utf8 (u8"Houve um erro."), // pt
    utf8 (u8"出现错误。"), // zh-Hans
    utf8 (u8"發生錯誤。"), // zh-Hant
    utf8 (u8"오류가 발생했습니다."), // ko
    utf8 (u8"エラーが発生しました。"), // ja
};

const Table STR_0016 = {
    utf8 (u8"It was not possible to update the program."), // en
    utf8 (u8"La mise à jour du programme s'est révélé impossible."), // fr
    utf8 (u8"Das Programm kann nicht aktualisiert werden."), // de
    utf8 (u8"No ha sido posible actualizar el programa."), // es
    utf8 (u8"Non è stato possibile aggiornare il programma."), // it
    utf8 (u8"Het was niet mogelijk het programma te updaten."), // nl
    utf8 (u8"Было невозможно обновить программу."), // ru
    utf8 (u8"Não é possível atualizar o programa."), // pt
    utf8 (u8"无法更新程序。"), // zh-Hans
    utf8 (u8"不能更新程式。"), // zh-Hant
    utf8 (u8"프로그램을 업데이트 하지 못했습니다."), // ko
    utf8 (u8"アップデートは行われませんでした。"), // ja
};
namespace
{
// Indexed by StrIdTable_t.
const juce::String* const textTables[SID_MAX] = {
    NULL_STR, NAME_000, NAME_001, STR_0000, STR_0001, STR_0002, STR_0003,
    STR_0004, STR_0005, STR_0006, STR_0007, STR_0008, STR_0009, STR_0010,
    STR_0011, STR_0012, STR_0013, STR_0014, STR_0015, STR_0016,
};
}

const juce::String* textTable (int id)
{
    return (id >= 0 && id < SID_MAX) ? textTables[id] : nullptr;
}

const Table& platformFontTable()
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS // the embedded faces (see FLG_FONT_PLATFORM)
    return DEFAULT_FONT_LINUX;
   #else
    return DEFAULT_FONT_MAC;
   #endif
}

const char* const DEFAULT_TYPEFACE_LINUX = "MotoyaLMaru";

const char* defaultTypeface()
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    return DEFAULT_TYPEFACE_LINUX;
   #else
    return "Hiragino Maru Gothic Pro W4";
   #endif
}
}
